#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorlo::sim {
struct Scenario;
}

namespace vorlo {

struct DriverChoice {
    bool simulated = false;
    std::string scenarioPath; // empty: the built-in default scenario
    std::string statePath;    // simulated devices keep EEPROM and flash here; empty: nowhere
    // Hardware hints for the user (real adapters only), e.g. to the log.
    std::function<void(const std::string&)> diagnostics;
    // Told when the simulator's state file could not be written after a
    // command: the simulated devices then lost what they were told. The
    // diagnostics hear it when this is not set.
    std::function<void(const std::string&)> stateNotSaved;
};

struct DriverResult {
    std::unique_ptr<FtdiDriver> driver;
    std::string error; // set when the driver could not be made
};

// The one place that decides between real adapters and the simulator.
DriverResult MakeDriver(const DriverChoice& choice, Clock& clock);

// Drivers of one choice, made again and again (a station's slots each take
// one, on their own threads): the scenario file is read once, at the first
// driver, and every simulated driver shares it read-only, so a day's
// scenario is held once however many slots run it.
class DriverFactory {
public:
    explicit DriverFactory(DriverChoice choice) : choice_(std::move(choice)) {}
    // Safe to call from several threads.
    DriverResult Make(Clock& clock);

private:
    DriverChoice choice_;
    std::mutex lock_;
    bool loaded_ = false;
    std::shared_ptr<const sim::Scenario> scenario_;
    std::string error_;
};

} // namespace vorlo
