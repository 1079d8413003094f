#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {

// The steps a recipe can put a unit through, in the order they run.
enum class Step { Connect, Firmware, Settings, Calibration, OutputTest, FinalRead, Measure };

// "connect", "firmware", "settings", "calibration", "output-test",
// "final-read", "measure": the names of the events, the stream and the records.
const char* StepName(Step step);

// What the board says while the step runs (translated).
std::string StepLabel(Step step);

// The step as a board names it ("Einstellungen"), translated; a name this
// tool does not know as it stands.
std::string StepTitle(Step step);
std::string StepTitleOf(const std::string& name);

// The place of the named step in the order a station runs them; a name this
// tool does not know comes after them all.
int StepRank(const std::string& name);

// The step of that name, if there is one.
std::optional<Step> StepNamed(const std::string& name);

std::vector<std::string> StepNames(const std::vector<Step>& steps);

} // namespace vorlo::station
