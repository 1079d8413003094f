#pragma once

#include "history/record.h"
#include "history/schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::history {

// One measurement of a station's unit as its record's details hold it
// ("measurements": [{name, source, value, low, high, marginalLow,
// marginalHigh, unit, outcome}]), with what the table keys it by.
struct MeasurementRow {
    std::string name;
    std::string source;
    double value = 0.0;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> marginalLow;
    std::optional<double> marginalHigh;
    std::string unit;
    std::string outcome; // "pass", "marginal", "fail"
};

// The measurements a record's details carry; none for a record without
// them or with details that are no JSON. An entry without a name or a
// numeric value is no measurement and left out.
std::vector<MeasurementRow> MeasurementsOf(const Record& record);
// details.lot and details.slot, empty when absent.
std::string DetailText(const Record& record, const char* key);

// The table beside the records that the summaries aggregate in SQL. It only
// adds, so every writer of this schema version makes it when missing.
std::vector<std::string> MeasurementTableSql(Dialect dialect);

// "INSERT INTO measurement (...) VALUES (...)" for that many rows.
std::string MeasurementInsertSql(Dialect dialect, std::size_t rows = 1);
constexpr int kMeasurementColumnCount = 15;
// The row's parameters in MeasurementInsertSql's order.
std::vector<Param> MeasurementParams(std::int64_t recordId, const Record& record, const MeasurementRow& row);

// What one measurement came to over the units a filter picks: the sums as
// the database added them, the limits of its newest value.
struct MeasurementStats {
    std::string name;
    std::string unit;
    std::int64_t n = 0;
    double min = 0.0;
    double max = 0.0;
    double sum = 0.0;
    double sumSquares = 0.0;
    std::int64_t marginal = 0;
    std::int64_t failed = 0;
    std::int64_t latestMs = 0;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> marginalLow;
    std::optional<double> marginalHigh;

    double Mean() const;
    // The sample standard deviation; none below two values.
    std::optional<double> Sd() const;
    // Against the limits there are; none without a spread or a limit.
    std::optional<double> Cp() const;
    std::optional<double> Cpk() const;
    // Another store's figures of the same measurement (a chain of files).
    void Merge(const MeasurementStats& other);
};

// Per name: count, min, max, sum, sum of squares, marginal and failed
// counts, and the newest time, of the measurements of the units the filter
// picks (its lot, station, port, time; the record's own columns through the
// record). Columns: name, n, min, max, sum, sum_sq, marginal, failed,
// latest_ms; in the order the names were first recorded.
Statement MeasurementStatsSql(Dialect dialect, const Filter& filter);
// The limits and unit of the newest value of one name under the filter.
// Columns: low, high, marginal_low, marginal_high, unit.
Statement MeasurementLimitsSql(Dialect dialect, const Filter& filter, const std::string& name);

// Fills stats from a row of MeasurementStatsSql / MeasurementLimitsSql (texts
// as the database gave them).
MeasurementStats StatsFromRow(const std::vector<std::optional<std::string>>& row);
void LimitsFromRow(MeasurementStats& stats, const std::vector<std::optional<std::string>>& row);

} // namespace vorlo::history
