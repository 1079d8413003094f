#pragma once

#include "history/record.h"
#include "report/lot_report.h"

#include <optional>
#include <string>
#include <vector>

namespace vorlo::report {

// One "station-unit" record as the report reads it: its details parsed once,
// for the page and both exports.
struct UnitView {
    struct Step {
        std::string name;
        std::string result;
        std::int64_t ms = 0;
    };
    struct Measurement {
        std::string name;
        std::string source;
        std::optional<double> value;
        std::optional<double> low, high, marginalLow, marginalHigh;
        std::string unit;
        std::string outcome; // "pass", "marginal", "fail"
    };

    const history::Record* record = nullptr;
    std::string recipe;
    std::string recipeSha256;
    std::string lot;
    std::string slot;
    std::optional<std::int64_t> unitNumber; // the station's count of the unit
    std::string label;
    LotReport::Result result = LotReport::Result::Pass;
    std::string resultText; // as recorded
    std::string step; // where it ended, when it did not pass
    bool retest = false;
    std::vector<Step> steps;
    std::vector<Measurement> measurements;
};

// Null for a record of another operation. A result this tool cannot read
// counts as the record's ok says (passed, else a station error), as the
// history's summary counts it.
std::optional<UnitView> ReadUnit(const history::Record& record);

} // namespace vorlo::report
