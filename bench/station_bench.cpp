// A station's cost beyond the line.
//
//   station_bench [detect] [SLOTS...] [--measure]      (default: 8 32)
//     (--measure: the recipe also measures six values, two of them over ten
//     read-alls; the measure step's floor is printed as its read-alls)
//     N slots and 200 units put in at given times, once on virtual time (the
//     physical floor: line time and the device's pauses, nothing else) and
//     once in real time against the same simulated fixtures. For each unit:
//     the wait until it was started after it could first answer (detection)
//     and its time in the slot beyond the floor of its steps; the station's
//     CPU per slot; units per hour against the floor.
//
//   station_bench day [SLOTS [MINUTES [FLASH_EVERY]]]   (default: 64 180 3)
//     A whole day on virtual time, generated here: every fixture gets a unit
//     every 16 s, every FLASH_EVERY-th of them with old firmware to flash (0:
//     none). Wall time and how many times real time, detection p50/p99
//     against the 0.5 s goal, peak RSS and RSS per 1000 units (the goal is
//     flat), and what the flashes' adapter surveys cost (lists, adapters
//     opened and the CPU in them). --per-slot-parse makes every slot's driver
//     read the scenario itself, as a front end without a shared factory does.
//
//   station_bench pull [STEP_MS]                        (default: 50)
//     One fixture, one unit that is flashed, gets its settings, is read and
//     measured, pulled once at every STEP_MS of its run, each time on virtual
//     time: per step it was in, how soon after the pull the unit was
//     declared aborted (p50, max, and how often beyond the 2 s goal).
//
//   station_bench usb-scenario FILE [ADAPTERS [UNITS]]   (default: 20 1000)
//   vorlo-usb-emulator --scenario FILE -- station_bench usb [UNITS]
//     The real-time station through the real libusb + libftdi1 against the
//     emulated chips (usbemu/): its RSS every 100 units, and per 1000.

#include "frontend/driver_factory.h"
#include "link/forwarding_driver.h"
#include "station/recipe.h"
#include "station/station.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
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
constexpr double kGoalDetectMs = 500.0;

constexpr const char* kSettings = R"("settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1])";

struct Times {
    double started = -1, finished = -1, steps = 0;
    double measureMs = -1; // the measure step, when the recipe measures
    UnitResult result = UnitResult::Error;
};

double RssMb(const char* field = "VmRSS:")
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

struct Collect final : StationListener {
    std::mutex lock;
    std::map<std::pair<std::uint32_t, int>, Times> units; // by port and the unit's place in its slot
    std::map<std::uint32_t, int> seen;
    std::map<int, std::pair<std::uint32_t, int>> byNumber;
    // RSS after every `every` finished units.
    int every = 0;
    int finished = 0;
    std::vector<std::pair<int, double>> rss;
    void OnEvent(const StationEvent& e) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (e.kind == StationEvent::Kind::UnitStarted) {
            const auto key = std::make_pair(*e.portId, seen[*e.portId]++);
            byNumber[e.unit] = key;
            units[key].started = e.ms;
        }
        if (e.kind == StationEvent::Kind::UnitFinished) {
            const auto it = byNumber.find(e.unit);
            Times& t = units[it->second];
            byNumber.erase(it);
            t.finished = e.ms;
            t.result = *e.result;
            for (const auto& s : e.steps) {
                t.steps += s.ms;
                if (s.name == "measure") t.measureMs = s.ms;
            }
            if (every > 0 && ++finished % every == 0) rss.emplace_back(finished, RssMb());
        }
    }
};

// Counts what a driver is asked for an adapter survey (the list, the details,
// opening every adapter for its port ID) and the CPU spent in it.
class SurveyCounter final : public ForwardingDriver {
public:
    struct Counts {
        std::atomic<long> lists{0}, opens{0};
        std::atomic<long long> cpuUs{0};
    };
    SurveyCounter(std::unique_ptr<FtdiDriver> inner, Counts& counts)
        : ForwardingDriver(std::move(inner)), counts_(counts)
    {
    }

    FtStatus CreateDeviceInfoList(std::uint32_t& count) override
    {
        ++counts_.lists;
        return Timed([&] { return inner().CreateDeviceInfoList(count); });
    }
    FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) override
    {
        return Timed([&] { return inner().GetDeviceInfoDetail(index, type); });
    }
    FtStatus Open(std::uint32_t index, FtHandle& handle) override
    {
        ++counts_.opens;
        return Timed([&] { return inner().Open(index, handle); });
    }
    FtStatus Close(FtHandle handle) override { return Timed([&] { return inner().Close(handle); }); }
    FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) override
    {
        return Timed([&] { return inner().ReadEE(handle, wordOffset, value); });
    }

private:
    template <typename F> FtStatus Timed(F f)
    {
        const double t0 = ThreadCpuMs();
        const FtStatus st = f();
        counts_.cpuUs += static_cast<long long>((ThreadCpuMs() - t0) * 1000.0);
        return st;
    }
    Counts& counts_;
};

// ---- detect: 200 units, virtual against real time ----

double InsertAt(int index) { return kFirstInMs + index * (kStayMs + kGapMs); }

std::string DetectScenario(int slots)
{
    std::ostringstream s;
    s << R"({"adapters": [)";
    for (int a = 0; a < slots; ++a) {
        s << (a ? ", " : "") << R"({"chipType": 5, "portId": )" << (0x00020000 + a) << R"(, "units": [)";
        const int count = kUnits / slots + (a < kUnits % slots ? 1 : 0);
        for (int u = 0; u < count; ++u)
            s << (u ? ", " : "") << R"({"insertAtMs": )" << InsertAt(u) + a * 37.0 << R"(, "removeAtMs": )"
              << InsertAt(u) + a * 37.0 + kStayMs << R"(, "device": {"firmwareVersion": 54, "hardwareId": 5001, )"
              << kSettings << R"(, "references": [15003, 15198, 15402]}})";
        s << "]}";
    }
    s << "]}";
    return s.str();
}

struct RunResult {
    std::map<std::pair<std::uint32_t, int>, Times> units;
    std::vector<std::pair<int, double>> rss;
    double wallMs = 0, cpuMs = 0, stationMs = 0;
};

struct RunSetup {
    std::string scenario; // file
    bool virtualTime = true;
    bool perSlotParse = false;
    int units = 0;
    double forMs = 0;
    int rssEvery = 0;
    bool simulated = true;
    SurveyCounter::Counts* search = nullptr; // counts of the station's own driver
    SurveyCounter::Counts* slots = nullptr;  // counts of the slots' drivers
};

RunResult Run(const RunSetup& run, const Recipe& recipe)
{
    Collect events;
    events.every = run.rssEvery;
    std::unique_ptr<StationClock> clock;
    if (run.virtualTime) clock = std::make_unique<SharedVirtualClock>();
    else clock = MakeRealStationClock();
    StationSetup setup;
    setup.recipe = recipe;
    setup.clock = clock.get();
    setup.units = run.units;
    setup.forMs = run.forMs;
    DriverChoice choice;
    choice.simulated = run.simulated;
    choice.scenarioPath = run.scenario;
    DriverFactory drivers(choice);
    std::atomic<int> made{0};
    setup.makeDriver = [&](Clock& c) -> std::unique_ptr<FtdiDriver> {
        std::unique_ptr<FtdiDriver> d = run.perSlotParse ? MakeDriver(choice, c).driver : drivers.Make(c).driver;
        if (!d) return d;
        // The station makes its own driver first, then one per slot.
        SurveyCounter::Counts* counts = made++ == 0 ? run.search : run.slots;
        if (counts == nullptr) return d;
        return std::make_unique<SurveyCounter>(std::move(d), *counts);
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
    r.rss = events.rss;
    return r;
}

std::filesystem::path BenchDir()
{
    const auto dir = std::filesystem::temp_directory_path() / "vorlo-station-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

bool LoadBenchRecipe(const std::string& text, const char* name, Recipe& recipe)
{
    const std::string path = (BenchDir() / name).string();
    std::ofstream(path) << text;
    const LoadedRecipe loaded = LoadRecipe(path);
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", loaded.problems.front().message.c_str());
        return false;
    }
    recipe = loaded.recipe;
    return true;
}

const std::string kSettingsRecipe =
    "[recipe]\nname=Bench\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR "/station-settings.ini\n";

// What a test station measures: four values of the final read and two
// statistics over ten read-alls at rest (the final read's and nine more).
constexpr int kMeasureSamples = 10;
const std::string kMeasurements =
    "[measurement Ref1]\nsource=Ref1\nlow=14500\nhigh=15900\nmarginalLow=14800\nmarginalHigh=15600\nunit=digits\n"
    "[measurement Window]\nsource=Toff-Ton\nlow=200\nhigh=260\n"
    "[measurement Rest]\nsource=mean(T-Tref)\nsamples=10\nlow=-40\nhigh=40\n"
    "[measurement Noise]\nsource=noise(T)\nsamples=10\nhigh=25\n"
    "[measurement Temp]\nsource=Temp\nlow=14000\nhigh=16000\n"
    "[measurement Ref0]\nsource=Ref0\nlow=14000\nhigh=16000\n";

int Detect(const std::vector<int>& slotCounts, bool measure)
{
    Recipe recipe;
    if (!LoadBenchRecipe(kSettingsRecipe + (measure ? kMeasurements : ""), "recipe.ini", recipe)) return 1;
    std::vector<double> measureFloor;
    std::printf("%-6s %-6s %-22s %-24s %-10s %-12s %s\n", "slots", "units", "detect p50/p99/max ms",
                "beyond floor p50/p99/max", "passed", "CPU/slot", "units/h (floor)");
    for (int slots : slotCounts) {
        RunSetup run;
        run.scenario = (BenchDir() / ("s" + std::to_string(slots) + ".json")).string();
        std::ofstream(run.scenario) << DetectScenario(slots);
        run.units = kUnits;
        // Never longer than the day and a minute, whatever went wrong.
        run.forMs = InsertAt(kUnits / slots + 1) + 60000.0;
        const RunResult floor = Run(run, recipe);
        run.virtualTime = false;
        const RunResult real = Run(run, recipe);
        std::vector<double> detect, beyond;
        int passed = 0;
        for (const auto& [key, t] : real.units) {
            if (t.finished < 0) continue;
            passed += t.result == UnitResult::Pass;
            const double in = InsertAt(key.second) + (key.first - 0x00020000) * 37.0;
            detect.push_back(t.started - in);
            const auto f = floor.units.find(key);
            if (f == floor.units.end() || f->second.steps <= 0) continue;
            if (f->second.measureMs >= 0) measureFloor.push_back(f->second.measureMs);
            beyond.push_back(100.0 * ((t.finished - t.started) - f->second.steps) / f->second.steps);
        }
        const double uph = real.units.size() * 3600000.0 / real.stationMs;
        const double uphFloor = floor.units.size() * 3600000.0 / floor.stationMs;
        std::printf("%-6d %-6zu %5.0f/%5.0f/%5.0f          %+5.2f/%+5.2f/%+5.2f %%      %-10d %5.2f %%      %.0f (%.0f)\n",
                    slots, real.units.size(), Percentile(detect, 0.5), Percentile(detect, 0.99),
                    Percentile(detect, 1.0), Percentile(beyond, 0.5), Percentile(beyond, 0.99),
                    Percentile(beyond, 1.0), passed, 100.0 * real.cpuMs / real.wallMs / slots, uph, uphFloor);
    }
    std::printf("detection goal: p99 <= %.0f ms from when a unit can answer\n", kGoalDetectMs);
    if (measure && !measureFloor.empty()) {
        // The final read's record is the first sample: the rest are read.
        const double each = Percentile(measureFloor, 0.5) / (kMeasureSamples - 1);
        std::printf("measure step on the floor: p50 %.0f ms, max %.0f ms = %d read-alls of %.1f ms (the final read's "
                    "record is the first of %d samples); goal: time in slot within 2 %% of the floor\n",
                    Percentile(measureFloor, 0.5), Percentile(measureFloor, 1.0), kMeasureSamples - 1, each,
                    kMeasureSamples);
    }
    return 0;
}

// ---- pull: how soon a unit taken out is declared aborted ----

int Pull(double stepMs)
{
    Recipe recipe;
    const std::string firmware = "[firmware]\nfile=" VORLO_SCENARIO_DIR
                                 "/station-firmware.hex\nsha256=99d5c55ab335a97eb078699b715f59ce46492e3b6c904508a7e174b192a3107f"
                                 "\nversion=5.4\n";
    if (!LoadBenchRecipe(kSettingsRecipe + firmware + kMeasurements, "pull.ini", recipe)) return 1;
    constexpr double kIn = 1000.0;
    const auto scenario = [](double removeAt) {
        std::ostringstream s;
        s << R"({"adapters": [{"chipType": 5, "portId": 131072, "units": [{"insertAtMs": )" << kIn;
        if (removeAt > 0) s << R"(, "removeAtMs": )" << removeAt;
        s << R"(, "device": {"firmwareVersion": 53, "firmwareVersionAfterFlash": 54, "hardwareId": 5001, )" << kSettings
          << R"(, "references": [15003, 15198, 15402]}}]}]})";
        return s.str();
    };
    RunSetup run;
    run.scenario = (BenchDir() / "pull.json").string();
    run.units = 1;
    run.forMs = 60000.0;
    std::ofstream(run.scenario) << scenario(0);
    const RunResult whole = Run(run, recipe);
    if (whole.units.empty() || whole.units.begin()->second.result != UnitResult::Pass) {
        std::fprintf(stderr, "the unit that stays did not pass\n");
        return 1;
    }
    const double end = whole.units.begin()->second.finished;

    struct Step {
        std::vector<double> ms;
        int late = 0;
        int notAborted = 0; // a pull the station took for something else
    };
    std::map<std::string, Step> bySteps;
    std::vector<std::string> order;
    struct Last final : StationListener {
        StationEvent finished;
        void OnEvent(const StationEvent& e) override
        {
            if (e.kind == StationEvent::Kind::UnitFinished) finished = e;
        }
    };
    for (double at = kIn + 400.0; at < end; at += stepMs) {
        std::ofstream(run.scenario) << scenario(at);
        Last last;
        SharedVirtualClock clock;
        StationSetup setup;
        setup.recipe = recipe;
        setup.clock = &clock;
        setup.units = 1;
        setup.forMs = 60000.0;
        DriverChoice choice;
        choice.simulated = true;
        choice.scenarioPath = run.scenario;
        setup.makeDriver = [&](Clock& c) { return MakeDriver(choice, c).driver; };
        Station(std::move(setup), last).Run();
        if (!last.finished.result) {
            std::printf("pulled at %.0f ms: the unit never finished\n", at);
            continue;
        }
        const std::string step = last.finished.step;
        if (!bySteps.count(step)) order.push_back(step);
        Step& st = bySteps[step];
        if (*last.finished.result != UnitResult::Aborted) {
            ++st.notAborted;
            continue;
        }
        st.ms.push_back(last.finished.ms - at);
        st.late += last.finished.ms - at > 2000.0;
    }
    std::printf("%-12s %-8s %-18s %-11s %s\n", "step", "aborted", "p50/max ms", "beyond 2 s", "not aborted");
    for (const auto& name : order) {
        const Step& st = bySteps[name];
        std::printf("%-12s %-8zu %6.0f/%6.0f      %-11d %d\n", name.c_str(), st.ms.size(), Percentile(st.ms, 0.5),
                    Percentile(st.ms, 1.0), st.late, st.notAborted);
    }
    return 0;
}

// ---- day: a whole shift on virtual time ----

constexpr double kDayStayMs = 14000.0; // a flashed unit's run is about 12 s
constexpr double kDayGapMs = 2000.0;
constexpr double kDayFirstInMs = 2000.0;

double DayInsertAt(int slot, int index) { return kDayFirstInMs + slot * 251.0 + index * (kDayStayMs + kDayGapMs); }

// Units that still fit in the day: each must be out before its end.
int DayUnitsPerSlot(double dayMs, int slot)
{
    int n = 0;
    while (DayInsertAt(slot, n) + kDayStayMs < dayMs) ++n;
    return n;
}

void WriteDayScenario(const std::string& path, int slots, double dayMs, int flashEvery)
{
    std::ofstream s(path);
    s << R"({"description": "A station's generated day", "adapters": [)";
    for (int a = 0; a < slots; ++a) {
        s << (a ? ",\n" : "\n") << R"({"chipType": 5, "portId": )" << (0x00030000 + a) << R"(, "units": [)";
        const int count = DayUnitsPerSlot(dayMs, a);
        for (int u = 0; u < count; ++u) {
            const bool old = flashEvery > 0 && (u + a) % flashEvery == 0;
            s << (u ? ", " : "") << R"({"insertAtMs": )" << DayInsertAt(a, u) << R"(, "removeAtMs": )"
              << DayInsertAt(a, u) + kDayStayMs << R"(, "device": {"firmwareVersion": )" << (old ? 53 : 54)
              << (old ? R"(, "firmwareVersionAfterFlash": 54)" : "") << R"(, "hardwareId": 5001, )" << kSettings
              << R"(, "references": [15003, 15198, 15402], "live": {"seed": )" << (a * 10000 + u)
              << R"(}, "bootloader": {"programmingDelayMs": 20}}})";
        }
        s << "]}";
    }
    s << "]}\n";
}

int Day(int slots, double minutes, int flashEvery, bool perSlotParse)
{
    Recipe recipe;
    if (!LoadBenchRecipe("[recipe]\nname=Bench day\nhardwareId=5001\nretries=1\nfinalRead=yes\n"
                         "[firmware]\nfile=" VORLO_SCENARIO_DIR "/station-firmware.hex\n"
                         "sha256=99d5c55ab335a97eb078699b715f59ce46492e3b6c904508a7e174b192a3107f\nversion=5.4\n"
                         "[settings]\nfile=" VORLO_SCENARIO_DIR "/station-settings.ini\n",
                         "day-recipe.ini", recipe))
        return 1;
    const double dayMs = minutes * 60000.0;
    RunSetup run;
    run.scenario = (BenchDir() / "day.json").string();
    WriteDayScenario(run.scenario, slots, dayMs, flashEvery);
    int expected = 0;
    for (int a = 0; a < slots; ++a) expected += DayUnitsPerSlot(dayMs, a);
    run.forMs = dayMs;
    run.rssEvery = 1000;
    run.perSlotParse = perSlotParse;
    SurveyCounter::Counts search, slotCounts;
    run.search = &search;
    run.slots = &slotCounts;
    const double rss0 = RssMb();
    std::printf("day: %d slots, %.0f min virtual, %d units (every %d-th flashed), scenario %.1f MB%s\n", slots,
                minutes, expected, flashEvery, std::filesystem::file_size(run.scenario) / 1e6,
                perSlotParse ? ", every slot reads the scenario itself" : "");
    std::fflush(stdout);
    const RunResult r = Run(run, recipe);

    std::vector<double> detect;
    int passed = 0, done = 0;
    for (const auto& [key, t] : r.units) {
        if (t.finished < 0) continue;
        ++done;
        passed += t.result == UnitResult::Pass;
        detect.push_back(t.started - DayInsertAt(static_cast<int>(key.first - 0x00030000), key.second));
    }
    std::printf("units finished %d, passed %d\n", done, passed);
    std::printf("wall %.1f s for %.0f s virtual: %.1fx real time; CPU %.1f s\n", r.wallMs / 1000.0,
                r.stationMs / 1000.0, r.stationMs / r.wallMs, r.cpuMs / 1000.0);
    std::printf("detection p50 %.0f ms, p99 %.0f ms, max %.0f ms (goal p99 <= %.0f ms)\n", Percentile(detect, 0.5),
                Percentile(detect, 0.99), Percentile(detect, 1.0), kGoalDetectMs);
    const double peak = RssMb("VmHWM:");
    std::printf("RSS before %.0f MB, peak %.0f MB (%.1f MB per slot above the start)\n", rss0, peak,
                (peak - rss0) / slots);
    if (r.rss.size() >= 2) {
        const auto& first = r.rss.front();
        const auto& last = r.rss.back();
        std::printf("RSS at %d units %.0f MB, at %d units %.0f MB: %+.2f MB per 1000 units\n", first.first,
                    first.second, last.first, last.second,
                    (last.second - first.second) * 1000.0 / (last.first - first.first));
    }
    std::printf("adapter surveys: station %ld lists, %ld opens, %.2f s CPU; slots %ld lists, %ld opens, %.2f s CPU "
                "(%.1f %% of the run's CPU)\n",
                search.lists.load(), search.opens.load(), search.cpuUs.load() / 1e6, slotCounts.lists.load(),
                slotCounts.opens.load(), slotCounts.cpuUs.load() / 1e6,
                100.0 * (slotCounts.cpuUs.load() / 1e3) / r.cpuMs);
    return 0;
}

// ---- usb: the real-time station through the emulated USB ----

constexpr double kUsbFirstInMs = 4000.0; // the bench starts after the emulator
constexpr double kUsbStayMs = 3500.0;
constexpr double kUsbGapMs = 1000.0;

int UsbScenario(const std::string& path, int adapters, int units)
{
    std::ofstream s(path);
    s << R"({"description": "The station's memory bench through the emulated USB", "adapters": [)";
    const int perAdapter = (units + adapters - 1) / adapters + 2; // a few more than the run takes
    for (int a = 0; a < adapters; ++a) {
        s << (a ? ",\n" : "\n") << R"({"chipType": 5, "portId": )" << (0x00040000 + a) << R"(, "units": [)";
        for (int u = 0; u < perAdapter; ++u) {
            const double in = kUsbFirstInMs + a * 97.0 + u * (kUsbStayMs + kUsbGapMs);
            s << (u ? ", " : "") << R"({"insertAtMs": )" << in << R"(, "removeAtMs": )" << in + kUsbStayMs
              << R"(, "device": {"firmwareVersion": 54, "hardwareId": 5001, )" << kSettings << "}}";
        }
        s << "]}";
    }
    s << "]}\n";
    return s ? 0 : 1;
}

int Usb(int units)
{
    Recipe recipe;
    if (!LoadBenchRecipe(kSettingsRecipe, "usb-recipe.ini", recipe)) return 1;
    RunSetup run;
    run.simulated = false;
    run.virtualTime = false;
    run.units = units;
    run.rssEvery = 100;
    const double rss0 = RssMb();
    const RunResult r = Run(run, recipe);
    int passed = 0;
    for (const auto& [key, t] : r.units) passed += t.finished >= 0 && t.result == UnitResult::Pass;
    std::printf("usb: %zu units started, %d passed, %.0f s\n", r.units.size(), passed, r.wallMs / 1000.0);
    std::printf("RSS before %.1f MB, peak %.1f MB\n", rss0, RssMb("VmHWM:"));
    for (const auto& [n, mb] : r.rss) std::printf("  %5d units: %.1f MB\n", n, mb);
    if (r.rss.size() >= 3) {
        // From the second sample on: the first hundred units warm the caches.
        const auto& first = r.rss[1];
        const auto& last = r.rss.back();
        std::printf("%+.2f MB per 1000 units (from %d to %d units)\n",
                    (last.second - first.second) * 1000.0 / (last.first - first.first), first.first, last.first);
    }
    return passed > 0 ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: station_bench [detect] [SLOTS...] [--measure]\n"
                         "       station_bench day [SLOTS [MINUTES [FLASH_EVERY]]] [--per-slot-parse]\n"
                         "       station_bench pull [STEP_MS]\n"
                         "       station_bench usb-scenario FILE [ADAPTERS [UNITS]]\n"
                         "       station_bench usb [UNITS]   (under vorlo-usb-emulator --scenario FILE)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string mode =
        args.empty() || std::isdigit(static_cast<unsigned char>(args[0][0])) || args[0][0] == '-' ? "detect" : args[0];
    if (!args.empty() && mode == args[0]) args.erase(args.begin());
    std::string file;
    if (mode == "usb-scenario") {
        if (args.empty()) return Usage();
        file = args[0];
        args.erase(args.begin());
    }
    bool perSlotParse = false;
    bool measure = false;
    std::vector<double> numbers;
    for (const auto& a : args) {
        if (a == "--per-slot-parse") perSlotParse = true;
        else if (a == "--measure") measure = true;
        else numbers.push_back(std::atof(a.c_str()));
    }
    auto number = [&](std::size_t i, double fallback) { return i < numbers.size() ? numbers[i] : fallback; };
    if (mode == "detect") {
        std::vector<int> slots;
        for (double n : numbers) slots.push_back(static_cast<int>(n));
        if (slots.empty()) slots = {8, 32};
        return Detect(slots, measure);
    }
    if (mode == "day")
        return Day(static_cast<int>(number(0, 64)), number(1, 180), static_cast<int>(number(2, 3)), perSlotParse);
    if (mode == "usb-scenario")
        return UsbScenario(file, static_cast<int>(number(0, 20)), static_cast<int>(number(1, 1000)));
    if (mode == "usb") return Usb(static_cast<int>(number(0, 1000)));
    if (mode == "pull") return number(0, 50) > 0 ? Pull(number(0, 50)) : Usage();
    return Usage();
}
