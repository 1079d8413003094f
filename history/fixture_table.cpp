/*
 * Builds the statements for the fixture table and turns result rows back into FixtureCount. Values
 * travel as bound parameters, and P writes the placeholders each dialect expects. The column order
 * in FixturesSql and the indexes in FixtureFromRow must change together.
 */
#include "history/fixture_table.h"

#include <stdexcept>

namespace vorlo::history {

namespace {

// A plain ? binds by position, so the parameters must be listed in the order their placeholders
// appear in the text.
std::string P(Dialect d, int n) { return d == Dialect::Sqlite ? "?" : "$" + std::to_string(n); }

} // namespace

std::string FixtureTableSql()
{
    return "CREATE TABLE IF NOT EXISTS fixture (station TEXT NOT NULL, port_id BIGINT NOT NULL, cycles BIGINT NOT NULL,"
           " serviced_ms BIGINT, serviced_by TEXT NOT NULL, PRIMARY KEY (station, port_id))";
}

// The first cycle inserts a row with cycles 1 and an empty serviced_by, as that column may not be
// NULL. After that a stored 41 becomes 42, and the service fields stay as they are.
Statement AddFixtureCycleSql(Dialect d, const std::string& station, std::uint32_t portId)
{
    // One statement, so two processes counting the same fixture never lose
    // a cycle between a read and a write.
    return {"INSERT INTO fixture (station, port_id, cycles, serviced_by) VALUES (" + P(d, 1) + ", " + P(d, 2) +
                ", 1, '') ON CONFLICT (station, port_id) DO UPDATE SET cycles = fixture.cycles + 1",
            {station, static_cast<std::int64_t>(portId)}};
}

Statement FixtureServicedSql(Dialect d, const std::string& station, std::uint32_t portId, std::int64_t ms,
                             const std::string& by)
{
    // "excluded" is the row the INSERT tried to add, so an existing fixture takes the new time and
    // name from it. A fixture not counted yet gets its row here, with 0 cycles.
    return {"INSERT INTO fixture (station, port_id, cycles, serviced_ms, serviced_by) VALUES (" + P(d, 1) + ", " +
                P(d, 2) + ", 0, " + P(d, 3) + ", " + P(d, 4) +
                ") ON CONFLICT (station, port_id) DO UPDATE SET cycles = 0, serviced_ms = excluded.serviced_ms,"
                " serviced_by = excluded.serviced_by",
            {station, static_cast<std::int64_t>(portId), ms, by}};
}

Statement FixturesSql(Dialect d, const std::string& station)
{
    std::string sql = "SELECT station, port_id, cycles, serviced_ms, serviced_by FROM fixture";
    Statement s;
    // The WHERE clause and its parameter are added together, so placeholders and values always
    // match in number.
    if (!station.empty()) {
        sql += " WHERE station = " + P(d, 1);
        s.params.push_back(station);
    }
    s.sql = sql + " ORDER BY station, port_id";
    return s;
}

FixtureCount FixtureFromRow(const std::vector<std::optional<std::string>>& row)
{
    if (row.size() != 5) throw std::logic_error("fixture row of the wrong width");
    FixtureCount f;
    f.station = row[0].value_or("");
    // Parsed as a 64-bit number because a port ID can go up to 4294967295, beyond a signed 32-bit
    // int.
    f.portId = static_cast<std::uint32_t>(std::stoll(row[1].value_or("0")));
    f.cycles = std::stoll(row[2].value_or("0"));
    if (row[3]) f.servicedMs = std::stoll(*row[3]);
    f.servicedBy = row[4].value_or("");
    return f;
}

} // namespace vorlo::history
