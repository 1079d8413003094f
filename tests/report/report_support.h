#pragma once

#include "history/sqlite_store.h"
#include "tests/cli/cli_run.h"
#include "tests/report/measured_lot.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vorlo::report::testing {

using cli::testing::Has;
using cli::testing::Lines;
using cli::testing::TempDir;
using cli::testing::Vorlo;

inline const std::string kDay = "--sim=" VORLO_SCENARIO_DIR "/station-day.json";
inline const std::string kRecipe = VORLO_SCENARIO_DIR "/station-recipe.ini";

// The station's day (twelve units, lot L1) run into a history file.
inline std::string RunDay(const TempDir& dir)
{
    const std::string history = dir.Path("day.sqlite");
    const auto run = Vorlo({kDay, "--virtual-time", "--history=" + history, "station", kRecipe, "--units", "12",
                            "--lot", "L1", "--operator", "Anna"});
    EXPECT_EQ(run.status, 1) << run.err; // 3 of 12 did not pass
    return history;
}

// The measured shift of the simulator (sim/scenarios/station-measured.*):
// 64 units measured at rest, run through the station into a history file
// as lot M1.
inline std::string RunMeasuredShift(const TempDir& dir)
{
    const std::string history = dir.Path("shift.sqlite");
    const auto run = Vorlo({"--sim=" VORLO_SCENARIO_DIR "/station-measured.json", "--virtual-time",
                            "--history=" + history, "station", VORLO_SCENARIO_DIR "/station-measured.ini", "--units",
                            "64", "--lot", "M1", "--operator", "Anna"});
    EXPECT_EQ(run.status, 1) << run.err; // five units fail
    return history;
}

// A measured lot stored as a station stores it.
inline std::string StoreMeasured(const TempDir& dir, const std::string& lot, int units)
{
    const std::string history = dir.Path("measured.sqlite");
    history::SqliteStore store(history);
    store.Add(MeasuredLot(lot, "st1", units, 1798963200000, 11)); // 2027-01-03 08:00 UTC
    return history;
}

// RFC 4180, as a spreadsheet reads it.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(cell);
            cell.clear();
            rows.emplace_back();
            ++i;
        } else {
            cell += c;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

} // namespace vorlo::report::testing
