#pragma once

#include <string_view>

namespace vorlo::sim {

// scenarios/default.json as it was at build time: the simulator needs no
// file to run its demo device.
std::string_view DefaultScenarioText();

} // namespace vorlo::sim
