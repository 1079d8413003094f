#include "frontend/driver_factory.h"

#include "sim/simulator.h"

#ifdef _WIN32
#include "link/d2xx_driver.h"
#else
#include "link/libftdi_driver.h"
#endif

namespace vorlo {

DriverResult MakeDriver(const DriverChoice& choice, Clock& clock)
{
    DriverResult r;
    if (!choice.simulated) {
#ifdef _WIN32
        // Loaded here, not at start-up: --sim and the file commands need no DLL.
        (void)clock; // D2XX times its reads itself
        r.driver = D2xxDriver::Load(r.error, choice.diagnostics);
#else
        r.driver = std::make_unique<LibFtdiDriver>(clock, choice.diagnostics);
#endif
        return r;
    }
    sim::SimOptions options;
    options.scenarioPath = choice.scenarioPath;
    options.statePath = choice.statePath;
    options.diagnostics = choice.diagnostics;
    options.stateNotSaved = choice.stateNotSaved;
    auto sim = sim::LoadSimulator(options, clock);
    r.driver = std::move(sim.driver);
    r.error = std::move(sim.error);
    return r;
}

} // namespace vorlo
