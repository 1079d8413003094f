#pragma once

#include "history/record.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vorlo::history {

enum class Dialect { Sqlite, Postgres };

// The schema this tool writes. A store holding a higher one was made by a
// newer tool: it is read as it is but never written or downgraded.
constexpr int kSchemaVersion = 1;

// The statements that take a store from version-1 to version (1-based), in
// the database's own words.
std::vector<std::string> SchemaStep(Dialect dialect, int version);

// "CREATE TABLE IF NOT EXISTS name (...)" with the record columns: the
// records, a station's backlog, the records a shared store refused.
std::string RecordTableSql(Dialect dialect, const char* name);

// The indexes of the filters of `vorlo history`. They only add, so they are
// made (when missing) by every writer of this version without a new schema
// version: an older tool goes on writing the same file.
std::vector<std::string> FilterIndexes();

// The record columns in the order ToParams and FromRow use, id left out.
extern const char* const kRecordColumns;
constexpr int kRecordColumnCount = 15;

using Param = std::variant<std::monostate, std::int64_t, std::string, double>;

std::vector<Param> ToParams(const Record& r);
// One text per column as the database gave it (id first, then
// kRecordColumns); null columns as nullopt.
Record FromRow(const std::vector<std::optional<std::string>>& row);

// "INSERT INTO table (...) VALUES (...), ... ON CONFLICT (uid) DO NOTHING"
// for that many rows.
std::string InsertSql(Dialect dialect, const char* table, std::size_t rows = 1);

struct Statement {
    std::string sql;
    std::vector<Param> params;
};
// Newest first, the filter's conditions as parameters.
Statement QuerySql(Dialect dialect, const Filter& filter);
Statement FindSql(Dialect dialect, std::int64_t id);

} // namespace vorlo::history
