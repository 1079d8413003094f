#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"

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

// The same from JSON text (tests build scenarios in place).
LoadResult LoadSimulatorFromText(const std::string& json, Clock& clock);

} // namespace vorlo::sim
