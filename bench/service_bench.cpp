// Service functions against the simulated device in real time:
//  - the calibration with and without the first-calibration stamp, wall time
//    against the least time its line traffic, fixed pauses and two read-alls
//    allow;
//  - 25 polling ticks, mean start-to-start period against 400 ms.

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/read_all.h"
#include "service/calibration.h"
#include "service/polling.h"
#include "sim/simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace vorlo;

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 2400.0;

std::string Scenario(bool calibrated)
{
    std::string device = R"("settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1])";
    if (calibrated)
        device += R"(,"references":[15003,15198,15402],"tester":"ABK","firstCalibration":{"day":14,"month":3,"year":2024})";
    return R"({"adapters":[{"chipType":5,"portId":305419896,"device":{)" + device + "}}]}";
}

// A fresh device each run, so every stamp run finds an unwritten date.
struct World {
    explicit World(bool calibrated)
    {
        auto made = sim::LoadSimulatorFromText(Scenario(calibrated), clock);
        driver = std::move(made.driver);
        env = std::make_unique<LinkEnv>(LinkEnv{*driver, clock, log, nullptr, {}});
        std::vector<AdapterEntry> adapters;
        EnumerateAdapters(*driver, kSearchLimit, adapters);
        h = adapters.empty() ? 0 : OpenLink(*env, adapters[0].portId, kLinkBaud);
        if (h != 0) CommandModePowerUp(*env, h);
    }
    ~World()
    {
        if (h != 0) CloseLink(*env, h);
    }
    RealClock clock;
    NullLog log;
    std::unique_ptr<FtdiDriver> driver;
    std::unique_ptr<LinkEnv> env;
    FtHandle h = 0;
};

// Bytes on the line: two read-alls (3 out, 3 echo, 42 back), four speed
// writes (3 + 3), three teach commands (3 + 3 + 3), the date read (3 + 3; its
// two answer bytes arrive during the 250 ms wait) and with the stamp six more
// writes.
double CalibrationLimitMs(bool stamp)
{
    const int bytes = 2 * 48 + 4 * 6 + 3 * 9 + 6 + (stamp ? 6 * 6 : 0);
    return bytes * kByteMs + CalibrationPauseMs(stamp);
}

double CalibrationWallMs(bool stamp, bool& ok)
{
    World w(!stamp);
    CalibrationHooks hooks;
    hooks.readAll = [&] { return ReadAllExchange(*w.env, w.h, false); };
    hooks.ensureLink = [&] { return w.h; };
    hooks.today = [] { return CalendarDate{24, 3, 2025}; };
    const auto t0 = std::chrono::steady_clock::now();
    const CalibrationResult r = RunCalibration(*w.env, hooks, TesterMark{'A', 'B', 'C'});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ok = r.ok() && r.stamped == stamp;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("%-30s %10s %10s %7s\n", "operation", "wall ms", "limit ms", "ratio");
    for (const bool stamp : {false, true}) {
        std::vector<double> times;
        for (int i = 0; i < repeats; ++i) {
            bool ok = false;
            times.push_back(CalibrationWallMs(stamp, ok));
            if (!ok) {
                std::fprintf(stderr, "calibration did not end as expected\n");
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        const double wall = times[times.size() / 2];
        const double limit = CalibrationLimitMs(stamp);
        std::printf("%-30s %10.1f %10.1f %7.3f\n", stamp ? "calibration with stamp" : "calibration without stamp",
                    wall, limit, wall / limit);
    }

    World w(true);
    std::vector<double> starts;
    int failed = 0;
    PollTicks(w.clock, kPollIntervalMs, [&](int tick) {
        starts.push_back(w.clock.NowMs());
        if (!ReadAllExchange(*w.env, w.h, false).ok) ++failed;
        return tick < 25;
    });
    double sum = 0, worst = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        const double period = starts[i] - starts[i - 1];
        sum += period;
        worst = std::max(worst, period);
    }
    const double mean = sum / static_cast<double>(starts.size() - 1);
    std::printf("%-30s %10.1f %10.1f %7.3f   (%zu ticks, longest %.1f ms, %d failed reads)\n",
                "polling tick period (mean)", mean, kPollIntervalMs, mean / kPollIntervalMs, starts.size(), worst,
                failed);
    return failed == 0 ? 0 : 1;
}
