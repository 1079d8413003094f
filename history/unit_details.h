#pragma once

#include <string>

namespace vorlo::history {

// What a summary reads from a station unit's details: its result and the
// step it ended at (empty when absent or not text).
struct UnitDetails {
    std::string result;
    std::string step;
};

// Reads the top-level "result" and "step" and stops there: a station writes
// them before its steps and measurements, so a lot of 100,000 measured units
// is summed up without parsing each unit's measurements. Details that are no
// JSON object give nothing.
UnitDetails ReadUnitDetails(const std::string& details);

} // namespace vorlo::history
