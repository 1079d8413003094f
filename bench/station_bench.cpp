// A station's cost beyond the line: N slots and 200 units put in at given
// times, once on virtual time (the physical floor: line time and the
// device's pauses, nothing else) and once in real time against the same
// simulated fixtures. For each unit: the wait until it was started after it
// could first answer (detection) and its time in the slot beyond the floor
// of its steps; the station's CPU per slot; units per hour against the floor.
//   station_bench [SLOTS...]          (default: 8 32)

#include "frontend/driver_factory.h"
#include "station/recipe.h"
#include "station/station.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace vorlo;
using namespace vorlo::station;

namespace {

constexpr int kUnits = 200;
constexpr double kFirstInMs = 1500.0;
constexpr double kStayMs = 6000.0; // a unit's run is about 2 s: the worker takes it out later
constexpr double kGapMs = 2000.0;  // until the next unit goes into the same fixture: a quick worker

struct Times {
    double started = -1, finished = -1, steps = 0;
    UnitResult result = UnitResult::Error;
};

struct Collect final : StationListener {
    std::mutex lock;
    std::map<std::pair<std::uint32_t, int>, Times> units; // by port and the unit's place in its slot
    std::map<std::uint32_t, int> seen;
    std::map<int, std::pair<std::uint32_t, int>> byNumber;
    void OnEvent(const StationEvent& e) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (e.kind == StationEvent::Kind::UnitStarted) {
            const auto key = std::make_pair(*e.portId, seen[*e.portId]++);
            byNumber[e.unit] = key;
            units[key].started = e.ms;
        }
        if (e.kind == StationEvent::Kind::UnitFinished) {
            Times& t = units[byNumber[e.unit]];
            t.finished = e.ms;
            t.result = *e.result;
            for (const auto& s : e.steps) t.steps += s.ms;
        }
    }
};

double InsertAt(int index) { return kFirstInMs + index * (kStayMs + kGapMs); }

std::string Scenario(int slots)
{
    std::ostringstream s;
    s << R"({"adapters": [)";
    for (int a = 0; a < slots; ++a) {
        s << (a ? ", " : "") << R"({"chipType": 5, "portId": )" << (0x00020000 + a) << R"(, "units": [)";
        const int count = kUnits / slots + (a < kUnits % slots ? 1 : 0);
        for (int u = 0; u < count; ++u)
            s << (u ? ", " : "") << R"({"insertAtMs": )" << InsertAt(u) + a * 37.0 << R"(, "removeAtMs": )"
              << InsertAt(u) + a * 37.0 + kStayMs
              << R"(, "device": {"firmwareVersion": 54, "hardwareId": 5001, "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1]}})";
        s << "]}";
    }
    s << "]}";
    return s.str();
}

double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct RunResult {
    std::map<std::pair<std::uint32_t, int>, Times> units;
    double wallMs = 0, cpuMs = 0, stationMs = 0;
};

RunResult Run(const std::string& scenario, const Recipe& recipe, bool virtualTime, int slotsHint)
{
    Collect events;
    std::unique_ptr<StationClock> clock;
    if (virtualTime) clock = std::make_unique<SharedVirtualClock>();
    else clock = MakeRealStationClock();
    StationSetup setup;
    setup.recipe = recipe;
    setup.clock = clock.get();
    setup.units = kUnits;
    // Never longer than the day and a minute, whatever went wrong.
    setup.forMs = InsertAt(kUnits / slotsHint + 1) + 60000.0;
    setup.makeDriver = [&](Clock& c) {
        DriverChoice choice;
        choice.simulated = true;
        choice.scenarioPath = scenario;
        return MakeDriver(choice, c).driver;
    };
    Station station(std::move(setup), events);
    const double cpu0 = CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    const StationSummary summary = station.Run();
    RunResult r;
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = CpuMs() - cpu0;
    r.stationMs = summary.ms;
    r.units = events.units;
    return r;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> slotCounts;
    for (int i = 1; i < argc; ++i) slotCounts.push_back(std::atoi(argv[i]));
    if (slotCounts.empty()) slotCounts = {8, 32};
    const auto dir = std::filesystem::temp_directory_path() / "vorlo-station-bench";
    std::filesystem::create_directories(dir);
    const std::string recipePath = (dir / "recipe.ini").string();
    std::ofstream(recipePath) << "[recipe]\nname=Bench\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR
                                 "/station-settings.ini\n";
    const LoadedRecipe loaded = LoadRecipe(recipePath);
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", loaded.problems.front().message.c_str());
        return 1;
    }
    std::printf("%-6s %-6s %-22s %-24s %-10s %-12s %s\n", "slots", "units", "detect p50/p99/max ms",
                "beyond floor p50/p99/max", "passed", "CPU/slot", "units/h (floor)");
    for (int slots : slotCounts) {
        const std::string scenario = (dir / ("s" + std::to_string(slots) + ".json")).string();
        std::ofstream(scenario) << Scenario(slots);
        const RunResult floor = Run(scenario, loaded.recipe, true, slots);
        const RunResult real = Run(scenario, loaded.recipe, false, slots);
        std::vector<double> detect, beyond;
        int passed = 0;
        for (const auto& [key, t] : real.units) {
            if (t.finished < 0) continue;
            passed += t.result == UnitResult::Pass;
            const double in = InsertAt(key.second) + (key.first - 0x00020000) * 37.0;
            detect.push_back(t.started - in);
            const auto f = floor.units.find(key);
            if (f == floor.units.end() || f->second.steps <= 0) continue;
            beyond.push_back(100.0 * ((t.finished - t.started) - f->second.steps) / f->second.steps);
        }
        const double uph = real.units.size() * 3600000.0 / real.stationMs;
        const double uphFloor = floor.units.size() * 3600000.0 / floor.stationMs;
        std::printf("%-6d %-6zu %5.0f/%5.0f/%5.0f          %+5.2f/%+5.2f/%+5.2f %%      %-10d %5.2f %%      %.0f (%.0f)\n",
                    slots, real.units.size(), Percentile(detect, 0.5), Percentile(detect, 0.99),
                    Percentile(detect, 1.0), Percentile(beyond, 0.5), Percentile(beyond, 0.99),
                    Percentile(beyond, 1.0), passed, 100.0 * real.cpuMs / real.wallMs / slots, uph, uphFloor);
    }
    return 0;
}
