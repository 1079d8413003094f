#pragma once

#include "history/schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::history {

// A fixture's wear, per station and adapter port ID: the units started in
// it since its last maintenance, and who did that maintenance when.
struct FixtureCount {
    std::string station;
    std::uint32_t portId = 0;
    std::int64_t cycles = 0;
    std::optional<std::int64_t> servicedMs; // UTC ms; none: never serviced
    std::string servicedBy;
};

// "CREATE TABLE IF NOT EXISTS fixture ...": it only adds, so like the
// filter indexes every writer of this version makes it without a new
// schema version.
std::string FixtureTableSql();

// One cycle more (the row made at the first one).
Statement AddFixtureCycleSql(Dialect dialect, const std::string& station, std::uint32_t portId);
// A new count from 0, with who serviced the fixture and when.
Statement FixtureServicedSql(Dialect dialect, const std::string& station, std::uint32_t portId, std::int64_t ms,
                             const std::string& by);
// The fixtures of a station (empty: of every station), by station and port ID.
Statement FixturesSql(Dialect dialect, const std::string& station);
// A row of FixturesSql as the database gave it.
FixtureCount FixtureFromRow(const std::vector<std::optional<std::string>>& row);

} // namespace vorlo::history
