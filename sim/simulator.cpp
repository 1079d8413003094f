/*
 * Builds a simulated driver from a scenario and, when a state path is given, ties it to a file
 * that carries the devices' memory from run to run. The loaders differ in where the scenario comes
 * from; the work of making a driver is done in Build. There the order counts: lock the state file,
 * read it into a private scenario, construct the driver from that, then save after each Close. A
 * load that fails returns its error text and a null driver.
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
LoadResult Build(std::shared_ptr<const Scenario> shared, Clock& clock, const SimOptions& options = {})
{
    LoadResult r;
    bool existed = false;
    StateLock lock;
    if (!options.statePath.empty()) {
        // The saved state goes into a copy of its own: other drivers may
        // share the scenario.
        auto own = std::make_shared<Scenario>(*shared);
        // A device or a folder named as the state file is refused before a
        // lock file is made beside it.
        std::error_code ec;
        const auto st = std::filesystem::status(PathFromUtf8(options.statePath), ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
            // Called for its error text: ApplySimState turns down an existing path that is not a
            // regular file before it reads anything.
            r.error = ApplySimState(options.statePath, *own, existed);
            return r;
        }
        // Locked before the state is read: otherwise another process could save between this read
        // and the first save here, and its changes would be overwritten.
        lock = LockStateFile(options.statePath);
        if (lock.outcome == StateLock::Outcome::Failed) {
            r.error = Format(Tr("%s: Zustandsdatei des Simulators nicht zu sperren: %s").c_str(),
                             options.statePath.c_str(), lock.error.c_str());
            return r;
        }
        // Also read when the lock is held elsewhere, so an invalid file is an error in that case
        // too.
        r.error = ApplySimState(options.statePath, *own, existed);
        if (!r.error.empty()) return r;
        if (lock.outcome == StateLock::Outcome::HeldElsewhere) {
            // Another process works with these devices: their adapters are
            // held, and nothing of this run may overwrite what that one saves.
            for (auto& adapter : own->adapters) adapter.heldOpenElsewhere = true;
            if (options.diagnostics)
                options.diagnostics(Format(Tr("%s: die simulierten Geräte sind von einem anderen Programm belegt").c_str(),
                                           options.statePath.c_str()));
        }
        // The devices are built from the scenario, so the saved memory has to be in it before the
        // driver is constructed.
        shared = std::move(own);
    }
    auto driver = std::make_unique<SimDriver>(std::move(shared), clock);
    // Only the holder of the lock writes. With no state path, or with the lock held elsewhere, no
    // hook is set and closing a handle saves nothing.
    if (lock.outcome == StateLock::Outcome::Taken) {
        if (!existed) {
            // The first file takes in devices that have not been written to, which later saves
            // skip. If another driver of this process has made the file meanwhile, the call leaves
            // it alone and reports no error.
            r.error = SaveSimState(options.statePath, *driver, true);
            if (!r.error.empty()) return r;
        }
        SimDriver* d = driver.get();
        // The lock lives as long as the driver.
        auto say = options.stateNotSaved ? options.stateNotSaved : options.diagnostics;
        // The hook is stored in the driver that d points to, and moving the unique_ptr below does
        // not move the object, so d stays valid. The path and callbacks are copied because options
        // may be gone by the time a handle is closed.
        driver->SetAfterClose([d, path = options.statePath, say, hold = lock.hold] {
            const std::string error = SaveSimState(path, *d);
            if (!error.empty() && say) say(error);
        });
    }
    r.driver = std::move(driver);
    return r;
}

ScenarioLoad Parse(const std::string& text, const std::string& source)
{
    ScenarioLoad r;
    ParseResult parsed = ParseScenario(text, source);
    // Moved into a shared const object, so that many drivers can use one parsed scenario without
    // copying it.
    if (!parsed.scenario) r.error = std::move(parsed.error);
    else r.scenario = std::make_shared<const Scenario>(std::move(*parsed.scenario));
    return r;
}

// The scenario text of a file, or an error naming it.
bool ReadScenario(const std::string& path, std::string& text, std::string& error)
{
    std::error_code ec;
    // On some systems a directory opens as a stream and then yields no text, which would show up
    // as a parse error instead of naming the real cause.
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

ScenarioLoad LoadScenario(const std::string& scenarioPath)
{
    if (scenarioPath.empty()) return Parse(std::string(DefaultScenarioText()), "built-in default scenario");
    ScenarioLoad r;
    std::string text;
    if (!ReadScenario(scenarioPath, text, r.error)) return r;
    return Parse(text, scenarioPath);
}

LoadResult LoadSimulator(const SimOptions& options, Clock& clock)
{
    if (options.scenario) return Build(options.scenario, clock, options);
    ScenarioLoad loaded = LoadScenario(options.scenarioPath);
    if (!loaded.scenario) {
        LoadResult r;
        r.error = std::move(loaded.error);
        return r;
    }
    return Build(std::move(loaded.scenario), clock, options);
}

LoadResult LoadSimulator(const std::string& scenarioPath, Clock& clock)
{
    SimOptions options;
    options.scenarioPath = scenarioPath;
    return LoadSimulator(options, clock);
}

LoadResult LoadSimulatorFromText(const std::string& json, Clock& clock)
{
    ScenarioLoad loaded = Parse(json, "scenario text");
    if (!loaded.scenario) {
        LoadResult r;
        r.error = std::move(loaded.error);
        return r;
    }
    // Default options leave the state path empty, so these devices start afresh each time and
    // touch no state file.
    return Build(std::move(loaded.scenario), clock);
}

} // namespace vorlo::sim
