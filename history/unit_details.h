#pragma once

#include <string>

namespace vorlo::history {

// What a summary reads from a station unit's details: its result, the step
// it ended at, its slot and label (empty when absent or not text) and
// whether it was a retest.
struct UnitDetails {
    std::string result;
    std::string step;
    std::string slot;
    std::string label;
    bool retest = false;
};

// Reads those top-level keys and stops at the unit's "steps" or
// "measurements" once its result was read: a station writes them all before
// its steps and measurements, so a lot of 100,000 measured units is summed
// up without parsing each unit's measurements. Details written in another
// order are read to their end. Details that are no JSON object give nothing.
UnitDetails ReadUnitDetails(const std::string& details);

} // namespace vorlo::history
