#pragma once

#include "common/slot_figures.h"
#include "history/fixture_table.h"
#include "history/record.h"
#include "history/unit_details.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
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

    // Where a step comes in a station's run, for ties among the failures
    // (the history knows records, not steps); unset, ties go by name.
    std::function<int(const std::string&)> stepOrder;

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
    std::int64_t retests = 0;

    // First pass and final: the units that passed at their first test, and
    // those that passed in the end. A label ties a retest to its first test;
    // without one a retest counts as one failed unit tested again.
    struct Yields {
        std::int64_t units = 0; // with a verdict at their first test
        std::int64_t firstPassed = 0;
        std::int64_t finalPassed = 0;
    };
    Yields FirstPassAndFinal() const;

    // One slot of the lot: its units, its yield (a fixture's silent units
    // count against it), its fixture's cycles and whether the station's rule
    // for suspect fixtures flags it.
    struct Slot {
        std::string station;
        std::uint32_t portId = 0;
        std::string slot;
        SlotFigures figures;
        std::optional<std::int64_t> cycles;
        bool flagged = false;
    };
    // By station and port ID; cycles from the store's fixture counts.
    std::vector<Slot> Slots(const std::vector<FixtureCount>& fixtures) const;

private:
    std::vector<Failure> failures_;
    struct Test {
        std::int64_t timeMs = 0;
        std::int64_t id = 0;
        std::string result;
        std::string code;
        std::string station;
        std::uint32_t portId = 0;
        std::string slot;
        std::string label;
        bool retest = false;
    };
    std::vector<Test> tests_;
    void AddTest(const Record& record, const UnitDetails& details, const std::string& result);
};

// The operation a station records for each unit.
extern const char* const kStationUnitOperation;

// For a terminal; lot empty when the summary is not of one lot.
std::vector<std::string> UnitSummaryLines(const UnitSummary& summary, const std::string& lot);
// {"lot", "units", "passed", "failed", "errors", "aborted", "yield", "failures": [{"step", "code", "count"}]};
// lot and yield null when there is none.
nlohmann::ordered_json UnitSummaryJson(const UnitSummary& summary, const std::string& lot);

// The per-slot table of `--summary --by slot`.
std::vector<std::string> SlotTableLines(const std::vector<UnitSummary::Slot>& slots);
// [{"station", "portId", "slot", "units", "passed", "failed", "errors", "yield", "cycles", "flagged"}]
nlohmann::ordered_json SlotTableJson(const std::vector<UnitSummary::Slot>& slots);

} // namespace vorlo::history
