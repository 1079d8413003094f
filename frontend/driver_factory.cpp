#include "frontend/driver_factory.h"

#include "link/libftdi_driver.h"
#include "sim/simulator.h"

namespace vorlo {

DriverResult MakeDriver(const DriverChoice& choice, Clock& clock)
{
    DriverResult r;
    if (!choice.simulated) {
        r.driver = std::make_unique<LibFtdiDriver>(clock, choice.diagnostics);
        return r;
    }
    sim::SimOptions options;
    options.scenarioPath = choice.scenarioPath;
    options.statePath = choice.statePath;
    options.diagnostics = choice.diagnostics;
    auto sim = sim::LoadSimulator(options, clock);
    r.driver = std::move(sim.driver);
    r.error = std::move(sim.error);
    return r;
}

} // namespace vorlo
