/*
 * Builds either a driver for real adapters, with the library picked by platform at compile time,
 * or a simulated one. MakeDriver passes no scenario along. DriverFactory loads the scenario on
 * first use and hands the same pointer to each simulator it makes. Failures travel as text in the
 * result.
 */
#include "frontend/driver_factory.h"

#include "sim/simulator.h"

#ifdef _WIN32
#include "link/d2xx_driver.h"
#else
#include "link/libftdi_driver.h"
#endif

namespace vorlo {

namespace {
DriverResult Make(const DriverChoice& choice, Clock& clock, std::shared_ptr<const sim::Scenario> scenario)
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
    options.scenario = std::move(scenario);
    auto sim = sim::LoadSimulator(options, clock);
    r.driver = std::move(sim.driver);
    r.error = std::move(sim.error);
    return r;
}
} // namespace

DriverResult MakeDriver(const DriverChoice& choice, Clock& clock) { return Make(choice, clock, nullptr); }

DriverResult DriverFactory::Make(Clock& clock)
{
    if (!choice_.simulated) return vorlo::Make(choice_, clock, nullptr);
    std::shared_ptr<const sim::Scenario> scenario;
    {
        // The lock covers the load and the copy of the pointer. Drivers are built outside it, so
        // slots do not wait for each other's construction.
        std::lock_guard<std::mutex> guard(lock_);
        if (!loaded_) {
            sim::ScenarioLoad load = sim::LoadScenario(choice_.scenarioPath);
            scenario_ = std::move(load.scenario);
            error_ = std::move(load.error);
            // Set after a failed load too: later calls then return the stored error without
            // reading the file again.
            loaded_ = true;
        }
        scenario = scenario_;
    }
    if (!scenario) {
        DriverResult r;
        r.error = error_;
        return r;
    }
    return vorlo::Make(choice_, clock, std::move(scenario));
}

} // namespace vorlo
