/*
 * Builds a simulator driver from scenario text that comes from a file, from the caller or from the
 * built-in default. Once the text is at hand, Build parses it, takes the lock of the state file if
 * one is named, puts the saved state into the scenario and only then constructs the driver. With
 * the lock taken, the driver saves its state after each Close.
 */
#include "sim/simulator.h"

#include "common/file_path.h"
#include "common/translate.h"

#include "sim/default_scenario.h"
#include "sim/scenario_loader.h"
#include "sim/sim_driver.h"
#include "sim/sim_state.h"
#include "sim/state_lock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorlo::sim {

namespace {
LoadResult Build(const std::string& text, const std::string& source, Clock& clock, const SimOptions& options = {})
{
    LoadResult r;
    ParseResult parsed = ParseScenario(text, source);
    if (!parsed.scenario) {
        r.error = std::move(parsed.error);
        return r;
    }
    bool existed = false;
    // Starts with outcome Failed and keeps it when no state path is given; neither branch on the
    // outcome below then applies, so nothing is loaded, locked or saved.
    StateLock lock;
    if (!options.statePath.empty()) {
        // A device or a folder named as the state file is refused before a
        // lock file is made beside it.
        std::error_code ec;
        const auto st = std::filesystem::status(PathFromUtf8(options.statePath), ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
            // ApplySimState refuses anything but a regular file, so this call only supplies the
            // error text.
            r.error = ApplySimState(options.statePath, *parsed.scenario, existed);
            return r;
        }
        lock = LockStateFile(options.statePath);
        if (lock.outcome == StateLock::Outcome::Failed) {
            r.error = Format(Tr("%s: Zustandsdatei des Simulators nicht zu sperren: %s").c_str(),
                             options.statePath.c_str(), lock.error.c_str());
            return r;
        }
        // Done even when another process holds the lock: the devices then start from what the file
        // holds, though nothing is written back.
        r.error = ApplySimState(options.statePath, *parsed.scenario, existed);
        if (!r.error.empty()) return r;
    }
    if (lock.outcome == StateLock::Outcome::HeldElsewhere) {
        // Another process works with these devices: their adapters are held,
        // and nothing of this run may overwrite what that one saves.
        for (auto& adapter : parsed.scenario->adapters) adapter.heldOpenElsewhere = true;
        if (options.diagnostics)
            options.diagnostics(Format(Tr("%s: die simulierten Geräte sind von einem anderen Programm belegt").c_str(),
                                       options.statePath.c_str()));
    }
    auto driver = std::make_unique<SimDriver>(*parsed.scenario, clock);
    if (lock.outcome == StateLock::Outcome::Taken) {
        if (!existed) {
            // The first run makes the file with every device. If another driver of this process
            // has made it since the check, the call leaves it alone.
            r.error = SaveSimState(options.statePath, *driver, true);
            if (!r.error.empty()) return r;
        }
        SimDriver* d = driver.get();
        // The lock lives as long as the driver.
        auto say = options.stateNotSaved ? options.stateNotSaved : options.diagnostics;
        // The hook is stored in the driver itself, which is why a raw pointer to it will do; the
        // captured lock.hold is what keeps the lock.
        driver->SetAfterClose([d, path = options.statePath, say, hold = lock.hold] {
            const std::string error = SaveSimState(path, *d);
            if (!error.empty() && say) say(error);
        });
    }
    r.driver = std::move(driver);
    return r;
}

// The scenario text of a file, or an error naming it.
bool ReadScenario(const std::string& path, std::string& text, std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        error = Format(Tr("%s: Szenariodatei nicht lesbar: %s").c_str(), path.c_str(), Tr("ein Verzeichnis").c_str());
        return false;
    }
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = Format(Tr("%s: Szenariodatei nicht lesbar: %s").c_str(), path.c_str(), std::strerror(errno));
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}
} // namespace

LoadResult LoadSimulator(const SimOptions& options, Clock& clock)
{
    if (options.scenarioPath.empty())
        return Build(std::string(DefaultScenarioText()), "built-in default scenario", clock, options);
    LoadResult r;
    std::string text;
    if (!ReadScenario(options.scenarioPath, text, r.error)) return r;
    return Build(text, options.scenarioPath, clock, options);
}

// Leaves statePath empty, so the devices start from the scenario each time.
LoadResult LoadSimulator(const std::string& scenarioPath, Clock& clock)
{
    SimOptions options;
    options.scenarioPath = scenarioPath;
    return LoadSimulator(options, clock);
}

// Uses default options: no state file, no lock and no diagnostics.
LoadResult LoadSimulatorFromText(const std::string& json, Clock& clock)
{
    return Build(json, "scenario text", clock);
}

} // namespace vorlo::sim
