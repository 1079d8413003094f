#include "history/schema.h"

#include <stdexcept>

namespace vorlo::history {

const char* const kRecordColumns =
    "uid, time_ms, station, user_name, program, version, port_id, hardware_id, firmware_version, "
    "operation, ok, error_code, message, simulated, details";

// The name goes into the statement as it is, so it has to be a plain identifier. UNIQUE on uid is
// what ON CONFLICT (uid) in InsertSql needs; without it the insert fails.
std::string RecordTableSql(Dialect d, const char* name)
{
    const std::string id = d == Dialect::Sqlite ? "id INTEGER PRIMARY KEY AUTOINCREMENT" : "id BIGSERIAL PRIMARY KEY";
    return std::string("CREATE TABLE IF NOT EXISTS ") + name + " (" + id +
           ", uid TEXT NOT NULL UNIQUE, time_ms BIGINT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL,"
           " program TEXT NOT NULL, version TEXT NOT NULL, port_id BIGINT, hardware_id BIGINT,"
           " firmware_version INTEGER, operation TEXT NOT NULL, ok SMALLINT NOT NULL, error_code TEXT NOT NULL,"
           " message TEXT NOT NULL, simulated SMALLINT NOT NULL, details TEXT NOT NULL)";
}

namespace {

// n counts from 1. SQLite's bare ? takes its number from its place in the text, so parameters must
// be listed in the order their placeholders appear.
std::string Placeholder(Dialect d, std::size_t n)
{
    return d == Dialect::Sqlite ? "?" : "$" + std::to_string(n);
}

std::int64_t ToInt(const std::optional<std::string>& v) { return v ? std::stoll(*v) : 0; }

} // namespace

std::vector<std::string> SchemaStep(Dialect d, int version)
{
    switch (version) {
    case 1: {
        // The two indexes here lack IF NOT EXISTS, so this step can run just once on a store; the
        // version number the store keeps sees to that.
        std::vector<std::string> s = {
            RecordTableSql(d, "records"),
            "CREATE INDEX records_device ON records (hardware_id, time_ms)",
            "CREATE INDEX records_time ON records (time_ms)",
        };
        for (const auto& sql : FilterIndexes()) s.push_back(sql);
        // A station keeps what the shared store did not take yet in its own
        // file, in the same shape.
        if (d == Dialect::Sqlite) s.push_back(RecordTableSql(d, "backlog"));
        return s;
    }
    default:
        throw std::logic_error("no schema step " + std::to_string(version));
    }
}

std::vector<Param> ToParams(const Record& r)
{
    // An absent value becomes monostate, which is bound as NULL, so an unknown port stays apart
    // from port 0.
    auto optional = [](const auto& v) -> Param {
        if (v) return static_cast<std::int64_t>(*v);
        return std::monostate{};
    };
    return {r.uid,
            r.timeMs,
            r.station,
            r.user,
            r.program,
            r.version,
            optional(r.portId),
            optional(r.hardwareId),
            optional(r.firmwareVersion),
            r.operation,
            std::int64_t{r.ok ? 1 : 0},
            r.errorCode,
            r.message,
            std::int64_t{r.simulated ? 1 : 0},
            r.details};
}

Record FromRow(const std::vector<std::optional<std::string>>& row)
{
    // The id comes before the 15 record columns, so a row has 16 cells and column i of
    // kRecordColumns (from 0) is row[i + 1].
    if (row.size() != kRecordColumnCount + 1) throw std::logic_error("record row of the wrong width");
    auto text = [&](int i) { return row[static_cast<std::size_t>(i)].value_or(""); };
    auto opt = [&](int i) -> std::optional<std::int64_t> {
        if (!row[static_cast<std::size_t>(i)]) return std::nullopt;
        return ToInt(row[static_cast<std::size_t>(i)]);
    };
    Record r;
    r.id = ToInt(row[0]);
    r.uid = text(1);
    r.timeMs = ToInt(row[2]);
    r.station = text(3);
    r.user = text(4);
    r.program = text(5);
    r.version = text(6);
    // The 64-bit step in between keeps the upper half of the unsigned range: 4000000000 is read
    // whole and then fits 32 bits.
    if (auto v = opt(7)) r.portId = static_cast<std::uint32_t>(*v);
    if (auto v = opt(8)) r.hardwareId = static_cast<std::uint32_t>(*v);
    if (auto v = opt(9)) r.firmwareVersion = static_cast<int>(*v);
    r.operation = text(10);
    r.ok = ToInt(row[11]) != 0;
    r.errorCode = text(12);
    r.message = text(13);
    r.simulated = ToInt(row[14]) != 0;
    r.details = text(15);
    return r;
}

// rows has to be at least 1, as 0 would leave VALUES () empty. A uid already in the table is
// passed over without an error, so sending a record twice leaves one row.
std::string InsertSql(Dialect d, const char* table, std::size_t rows)
{
    std::string values;
    std::size_t n = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        // The brackets here close one row and open the next; the outer pair is added below. For
        // two rows in Postgres this gives ($1, ..., $15), ($16, ..., $30), as n runs on across
        // rows.
        values += row > 0 ? "), (" : "";
        for (int i = 0; i < kRecordColumnCount; ++i) values += (i > 0 ? ", " : "") + Placeholder(d, ++n);
    }
    return std::string("INSERT INTO ") + table + " (" + kRecordColumns + ") VALUES (" + values +
           ") ON CONFLICT (uid) DO NOTHING";
}

std::vector<std::string> FilterIndexes()
{
    // Each filter of `vorlo history` with the time it is read in, so the
    // newest of a large history come from the index, not a scan. Runs on
    // the simulator are left out while walking the time index: an index of
    // their own would lead the planner away from the device's.
    return {
        "CREATE INDEX IF NOT EXISTS records_port ON records (port_id, time_ms)",
        "CREATE INDEX IF NOT EXISTS records_operation ON records (operation, time_ms)",
        "CREATE INDEX IF NOT EXISTS records_station ON records (station, time_ms)",
        "CREATE INDEX IF NOT EXISTS records_user ON records (user_name, time_ms)",
        "CREATE INDEX IF NOT EXISTS records_failed ON records (ok, time_ms)",
    };
}

Statement QuerySql(Dialect d, const Filter& f)
{
    Statement s;
    s.sql = std::string("SELECT id, ") + kRecordColumns + " FROM records";
    std::string where;
    auto add = [&](const char* condition, Param p) {
        s.params.push_back(std::move(p));
        where += (where.empty() ? " WHERE " : " AND ") + std::string(condition) + Placeholder(d, s.params.size());
    };
    if (f.hardwareId) add("hardware_id = ", std::int64_t{*f.hardwareId});
    if (f.portId) add("port_id = ", std::int64_t{*f.portId});
    if (!f.operation.empty()) add("operation = ", f.operation);
    if (f.sinceMs) add("time_ms >= ", *f.sinceMs);
    if (f.untilMs) add("time_ms < ", *f.untilMs);
    if (!f.station.empty()) add("station = ", f.station);
    if (!f.user.empty()) add("user_name = ", f.user);
    if (!f.lot.empty()) {
        // Read out of the details, which are text in both stores; only a lot
        // recorded as a JSON string matches, in both. A row whose details are
        // no JSON (written by hand, or by another tool) is no lot's and must
        // not make the whole query fail: SQLite checks first; PostgreSQL
        // before 16 has no such check, so only details that mention the key
        // are parsed at all, which also spares the parse of every other row.
        if (d == Dialect::Sqlite) {
            add("(CASE WHEN json_valid(details) THEN json_extract(details, '$.lot') END) = ", f.lot);
        } else {
            add("(CASE WHEN strpos(details, '\"lot\"') > 0 THEN details::jsonb -> 'lot' END) = to_jsonb(", f.lot);
            where += "::text)";
        }
    }
    if (f.failedOnly) where += (where.empty() ? " WHERE " : " AND ") + std::string("ok = 0");
    if (!f.includeSimulated) where += (where.empty() ? " WHERE " : " AND ") + std::string("simulated = 0");
    s.sql += where + " ORDER BY time_ms DESC, id DESC";
    if (f.limit > 0) s.sql += " LIMIT " + std::to_string(f.limit);
    return s;
}

Statement FindSql(Dialect d, std::int64_t id)
{
    return {std::string("SELECT id, ") + kRecordColumns + " FROM records WHERE id = " + Placeholder(d, 1),
            {id}};
}

} // namespace vorlo::history
