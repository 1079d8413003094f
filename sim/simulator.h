#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"
#include "sim/scenario.h"

#include <functional>
#include <memory>
#include <string>

namespace vorlo::sim {

struct LoadResult {
    std::unique_ptr<FtdiDriver> driver; // null when error is set
    std::string error;                  // names the file, what was expected and what came
};

// Simulated adapters and devices as a scenario file describes them; an empty
// path gives the built-in default (one FT232R with a calibrated device).
LoadResult LoadSimulator(const std::string& scenarioPath, Clock& clock);

// A scenario read and checked once, to build many drivers from (a station's
// slots): they share it read-only.
struct ScenarioLoad {
    std::shared_ptr<const Scenario> scenario; // null when error is set
    std::string error;
};
// An empty path gives the built-in default.
ScenarioLoad LoadScenario(const std::string& scenarioPath);

struct SimOptions {
    std::string scenarioPath; // empty: the built-in default scenario
    // Already loaded (LoadScenario): used instead of scenarioPath.
    std::shared_ptr<const Scenario> scenario;
    // Where the devices keep EEPROM and flash across runs; empty: nowhere.
    std::string statePath;
    // Told when the state file is held by another process, and when it
    // cannot be written after a command unless stateNotSaved is set.
    std::function<void(const std::string&)> diagnostics;
    std::function<void(const std::string&)> stateNotSaved;
};

// As above, with the devices' state carried over through options.statePath:
// read before the devices are built (made from the scenario when missing)
// and written after every link close.
LoadResult LoadSimulator(const SimOptions& options, Clock& clock);

// The same from JSON text (tests build scenarios in place).
LoadResult LoadSimulatorFromText(const std::string& json, Clock& clock);

} // namespace vorlo::sim
