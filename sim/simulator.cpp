#include "sim/simulator.h"

#include "common/file_path.h"

#include "sim/default_scenario.h"
#include "sim/scenario_loader.h"
#include "sim/sim_driver.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorlo::sim {

namespace {
LoadResult Build(const std::string& text, const std::string& source, Clock& clock)
{
    LoadResult r;
    ParseResult parsed = ParseScenario(text, source);
    if (!parsed.scenario) {
        r.error = std::move(parsed.error);
        return r;
    }
    r.driver = std::make_unique<SimDriver>(*parsed.scenario, clock);
    return r;
}
} // namespace

LoadResult LoadSimulator(const std::string& scenarioPath, Clock& clock)
{
    if (scenarioPath.empty()) return Build(std::string(DefaultScenarioText()), "built-in default scenario", clock);

    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(scenarioPath), ec)) {
        LoadResult r;
        r.error = scenarioPath + ": cannot read the scenario file: it is a directory";
        return r;
    }
    std::ifstream in(PathFromUtf8(scenarioPath), std::ios::binary);
    if (!in) {
        LoadResult r;
        r.error = scenarioPath + ": cannot read the scenario file: " + std::strerror(errno);
        return r;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Build(text.str(), scenarioPath, clock);
}

LoadResult LoadSimulatorFromText(const std::string& json, Clock& clock)
{
    return Build(json, "scenario text", clock);
}

} // namespace vorlo::sim
