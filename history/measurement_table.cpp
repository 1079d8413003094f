/*
 * Moves measurements from a record's JSON details into a table of their own and turns aggregated
 * rows back into statistics. On the way in, MeasurementsOf parses the entries and
 * MeasurementParams lines each one up with MeasurementInsertSql. On the way out, both queries
 * share the conditions built from the filter, and StatsFromRow and LimitsFromRow read the columns
 * by position. Count, sum and sum of squares are enough to derive mean and spread, so Merge can
 * combine stores without the single values.
 */
#include "history/measurement_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vorlo::history {

namespace {

// A number written as a string, such as "1.5", counts as absent, like a missing key.
std::optional<double> Number(const nlohmann::json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::string Text(const nlohmann::json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// SQLite's "?" binds by order and PostgreSQL's "$n" by number, so n must be the parameter's
// 1-based position.
std::string Placeholder(Dialect d, std::size_t n) { return d == Dialect::Sqlite ? "?" : "$" + std::to_string(n); }

Param Optional(const std::optional<double>& v)
{
    if (v) return *v;
    return std::monostate{};
}

// NULL stays empty instead of becoming 0; text that does not begin with a number makes stod throw.
std::optional<double> Real(const std::optional<std::string>& cell)
{
    if (!cell) return std::nullopt;
    return std::stod(*cell);
}

// The filter's conditions on the measurement rows (m) and, for what only the
// record knows, on the record (r): whether the record must be joined.
struct Where {
    std::string sql;
    std::vector<Param> params;
    bool needsRecord = false;
};

Where Conditions(Dialect d, const Filter& f)
{
    Where w;
    auto add = [&](const std::string& condition, Param p) {
        // The value goes in before the placeholder is written, so the size is already its number:
        // lot and station give " WHERE m.lot = $1 AND m.station = $2".
        w.params.push_back(std::move(p));
        w.sql += (w.sql.empty() ? " WHERE " : " AND ") + condition + Placeholder(d, w.params.size());
    };
    // These conditions bind no value and so leave the numbering alone, but they test columns of r
    // and need the join.
    auto flag = [&](const std::string& condition) {
        w.sql += (w.sql.empty() ? " WHERE " : " AND ") + condition;
        w.needsRecord = true;
    };
    if (!f.lot.empty()) add("m.lot = ", f.lot);
    if (!f.station.empty()) add("m.station = ", f.station);
    if (f.portId) add("m.port_id = ", std::int64_t{*f.portId});
    if (f.sinceMs) add("m.time_ms >= ", *f.sinceMs);
    // The end is exclusive and the start inclusive, so a value on the border of two adjoining
    // periods counts in one of them.
    if (f.untilMs) add("m.time_ms < ", *f.untilMs);
    if (f.hardwareId) {
        add("r.hardware_id = ", std::int64_t{*f.hardwareId});
        w.needsRecord = true;
    }
    if (!f.user.empty()) {
        add("r.user_name = ", f.user);
        w.needsRecord = true;
    }
    if (f.failedOnly) flag("r.ok = 0");
    if (!f.includeSimulated) flag("r.simulated = 0");
    return w;
}

std::string From(const Where& w)
{
    return w.needsRecord ? " FROM measurement m JOIN records r ON r.id = m.record_id" : " FROM measurement m";
}

} // namespace

std::string DetailText(const Record& record, const char* key)
{
    // With exceptions switched off, broken JSON gives a discarded value, which is no object and
    // ends in the empty text.
    const auto details = nlohmann::json::parse(record.details, nullptr, false);
    if (!details.is_object()) return {};
    return Text(details, key);
}

std::vector<MeasurementRow> MeasurementsOf(const Record& record)
{
    std::vector<MeasurementRow> rows;
    // Most records have none: not worth a parse.
    if (record.details.find("\"measurements\"") == std::string::npos) return rows;
    // The search above can also hit the word deeper in the details, so the parsed structure
    // decides.
    const auto details = nlohmann::json::parse(record.details, nullptr, false);
    if (!details.is_object()) return rows;
    const auto it = details.find("measurements");
    if (it == details.end() || !it->is_array()) return rows;
    for (const auto& m : *it) {
        if (!m.is_object()) continue;
        MeasurementRow row;
        row.name = Text(m, "name");
        const auto value = Number(m, "value");
        // The test is for a present value, not a nonzero one: a measured 0 is kept.
        if (row.name.empty() || !value) continue;
        row.value = *value;
        row.source = Text(m, "source");
        row.low = Number(m, "low");
        row.high = Number(m, "high");
        row.marginalLow = Number(m, "marginalLow");
        row.marginalHigh = Number(m, "marginalHigh");
        row.unit = Text(m, "unit");
        row.outcome = Text(m, "outcome");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> MeasurementTableSql(Dialect d)
{
    const std::string id = d == Dialect::Sqlite ? "id INTEGER PRIMARY KEY AUTOINCREMENT" : "id BIGSERIAL PRIMARY KEY";
    // SQLite's REAL is a double already; PostgreSQL's is a float.
    const std::string real = d == Dialect::Sqlite ? "REAL" : "DOUBLE PRECISION";
    // IF NOT EXISTS makes these statements repeatable, but a table already there keeps the columns
    // it has.
    return {
        "CREATE TABLE IF NOT EXISTS measurement (" + id +
            ", record_id BIGINT NOT NULL, uid TEXT NOT NULL, time_ms BIGINT NOT NULL, station TEXT NOT NULL,"
            " lot TEXT NOT NULL, slot TEXT NOT NULL, port_id BIGINT, name TEXT NOT NULL, value " + real + " NOT NULL,"
            " low " + real + ", high " + real + ", marginal_low " + real + ", marginal_high " + real +
            ", unit TEXT NOT NULL, outcome TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS measurement_lot ON measurement (lot, name)",
        "CREATE INDEX IF NOT EXISTS measurement_name ON measurement (name, time_ms)",
    };
}

// Rows are joined inside one outer pair of parentheses: two rows for PostgreSQL read ($1, ...,
// $15), ($16, ..., $30). At least one row is required, since zero would leave an empty VALUES ().
std::string MeasurementInsertSql(Dialect d, std::size_t rows)
{
    std::string values;
    std::size_t n = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        values += row > 0 ? "), (" : "";
        for (int i = 0; i < kMeasurementColumnCount; ++i) values += (i > 0 ? ", " : "") + Placeholder(d, ++n);
    }
    return "INSERT INTO measurement (record_id, uid, time_ms, station, lot, slot, port_id, name, value, low, high,"
           " marginal_low, marginal_high, unit, outcome) VALUES (" +
           values + ")";
}

// The order and number of these values must match the column list in MeasurementInsertSql and
// kMeasurementColumnCount. An absent lot or slot becomes empty text because its column is NOT
// NULL, while an absent port or limit becomes NULL.
std::vector<Param> MeasurementParams(std::int64_t recordId, const Record& r, const MeasurementRow& m)
{
    const auto details = nlohmann::json::parse(r.details, nullptr, false);
    const std::string lot = details.is_object() ? Text(details, "lot") : std::string();
    const std::string slot = details.is_object() ? Text(details, "slot") : std::string();
    Param port = std::monostate{};
    if (r.portId) port = std::int64_t{*r.portId};
    return {recordId,         r.uid,           r.timeMs,       r.station,   lot,
            slot,             port,            m.name,         m.value,     Optional(m.low),
            Optional(m.high), Optional(m.marginalLow), Optional(m.marginalHigh), m.unit, m.outcome};
}

Statement MeasurementStatsSql(Dialect d, const Filter& f)
{
    const Where w = Conditions(d, f);
    Statement s;
    // StatsFromRow reads these nine columns by position, so both change together. Sorting by the
    // smallest id keeps the names in the order they were first inserted.
    s.sql = "SELECT m.name, count(*), min(m.value), max(m.value), sum(m.value), sum(m.value * m.value),"
            " sum(CASE WHEN m.outcome = 'marginal' THEN 1 ELSE 0 END),"
            " sum(CASE WHEN m.outcome = 'fail' THEN 1 ELSE 0 END), max(m.time_ms)" +
            From(w) + w.sql + " GROUP BY m.name ORDER BY min(m.id)";
    s.params = w.params;
    return s;
}

Statement MeasurementLimitsSql(Dialect d, const Filter& f, const std::string& name)
{
    Where w = Conditions(d, f);
    // The name is added last and takes the next free number: after lot and station it is $3.
    w.params.push_back(name);
    w.sql += (w.sql.empty() ? " WHERE " : " AND ") + std::string("m.name = ") + Placeholder(d, w.params.size());
    Statement s;
    // The id settles ties between values with the same time, so the later insert wins.
    s.sql = "SELECT m.low, m.high, m.marginal_low, m.marginal_high, m.unit" + From(w) + w.sql +
            " ORDER BY m.time_ms DESC, m.id DESC LIMIT 1";
    s.params = w.params;
    return s;
}

MeasurementStats StatsFromRow(const std::vector<std::optional<std::string>>& row)
{
    if (row.size() != 9) throw std::logic_error("measurement statistics row of the wrong width");
    MeasurementStats s;
    s.name = row[0].value_or("");
    s.n = row[1] ? std::stoll(*row[1]) : 0;
    s.min = Real(row[2]).value_or(0.0);
    s.max = Real(row[3]).value_or(0.0);
    s.sum = Real(row[4]).value_or(0.0);
    s.sumSquares = Real(row[5]).value_or(0.0);
    s.marginal = row[6] ? std::stoll(*row[6]) : 0;
    s.failed = row[7] ? std::stoll(*row[7]) : 0;
    s.latestMs = row[8] ? std::stoll(*row[8]) : 0;
    return s;
}

// Fills only limits and unit and leaves the figures from StatsFromRow untouched.
void LimitsFromRow(MeasurementStats& s, const std::vector<std::optional<std::string>>& row)
{
    if (row.size() != 5) throw std::logic_error("measurement limits row of the wrong width");
    s.low = Real(row[0]);
    s.high = Real(row[1]);
    s.marginalLow = Real(row[2]);
    s.marginalHigh = Real(row[3]);
    s.unit = row[4].value_or("");
}

double MeasurementStats::Mean() const { return n > 0 ? sum / static_cast<double>(n) : 0.0; }

// Works from the sums alone: for 1, 2 and 3 they are 6 and 14, so the variance is (14 - 36 / 3) /
// 2 = 1.
std::optional<double> MeasurementStats::Sd() const
{
    if (n < 2) return std::nullopt;
    const double nn = static_cast<double>(n);
    // Rounding in the sums must not make a constant value's spread negative.
    const double variance = std::max(0.0, (sumSquares - sum * sum / nn) / (nn - 1.0));
    return std::sqrt(variance);
}

// Needs both limits: low 9, high 11 and a deviation of 0.25 give 2 / 1.5, about 1.33. A zero
// deviation gives none, which avoids the division.
std::optional<double> MeasurementStats::Cp() const
{
    const auto sd = Sd();
    if (!sd || *sd <= 0.0 || !low || !high) return std::nullopt;
    return (*high - *low) / (6.0 * *sd);
}

std::optional<double> MeasurementStats::Cpk() const
{
    const auto sd = Sd();
    if (!sd || *sd <= 0.0 || (!low && !high)) return std::nullopt;
    const double mean = Mean();
    // Infinity lets the first limit win the minimum; the check above ensures there is one. With
    // limits 9 and 11, mean 10.25 and deviation 0.25, the high side gives 1 and the low side about
    // 1.67, so the result is 1. A mean beyond a limit makes it negative.
    double k = std::numeric_limits<double>::infinity();
    if (high) k = std::min(k, (*high - mean) / (3.0 * *sd));
    if (low) k = std::min(k, (mean - *low) / (3.0 * *sd));
    return k;
}

// Names are not compared, so the caller must pair figures of the same measurement.
void MeasurementStats::Merge(const MeasurementStats& o)
{
    if (o.n == 0) return;
    // Copied whole, since the initial min and max of 0.0 would otherwise enter the comparison.
    if (n == 0) {
        *this = o;
        return;
    }
    min = std::min(min, o.min);
    max = std::max(max, o.max);
    sum += o.sum;
    sumSquares += o.sumSquares;
    marginal += o.marginal;
    failed += o.failed;
    n += o.n;
    // Limits and unit move together, so they stem from one store's newest value; at equal times
    // the present ones stay.
    if (o.latestMs > latestMs) {
        latestMs = o.latestMs;
        low = o.low;
        high = o.high;
        marginalLow = o.marginalLow;
        marginalHigh = o.marginalHigh;
        unit = o.unit;
    }
}

} // namespace vorlo::history
