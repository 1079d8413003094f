#pragma once

#include "history/record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::history {

// What a production station made of its units, counted from their
// "station-unit" records.
struct UnitSummary {
    struct Failure {
        std::string step; // empty: before any step
        std::string code;
        std::int64_t count = 0;
    };

    // Counts one unit's record; records of other operations are left out.
    void Add(const Record& record);
    // Every unit that did not pass, by the step it ended at and its code:
    // most frequent first, ties in the order the station runs its steps,
    // then by code.
    std::vector<Failure> Failures() const;
    // Tenths of a percent of the units with a verdict that passed, as the
    // station's boards work it out (common/unit_figures.h); none when no
    // unit has a verdict.
    std::optional<std::int64_t> YieldTenths() const;

    std::int64_t units = 0;
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t errors = 0;
    std::int64_t aborted = 0;

private:
    std::vector<Failure> failures_;
};

// The operation a station records for each unit.
extern const char* const kStationUnitOperation;

// For a terminal; lot empty when the summary is not of one lot.
std::vector<std::string> UnitSummaryLines(const UnitSummary& summary, const std::string& lot);
// {"lot", "units", "passed", "failed", "errors", "aborted", "yield", "failures": [{"step", "code", "count"}]};
// lot and yield null when there is none.
nlohmann::ordered_json UnitSummaryJson(const UnitSummary& summary, const std::string& lot);

} // namespace vorlo::history
