// Wall time of the device exchanges against the simulated device in real
// time, compared with the least time the line and the prescribed pauses
// allow. Prints one line per exchange: median wall ms, limit ms, ratio.

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "settings/send_settings.h"
#include "sim/simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vorlo;

namespace {

// Ten bits a byte at 2400 baud, about 4.17 ms: 48 bytes take 200 ms.
constexpr double kByteMs = 10.0 * 1000.0 / 2400.0;

struct Bench {
    const char* name;
    double limitMs; // line time + fixed pauses
    std::function<bool(LinkEnv&, FtHandle)> run;
};

// Needs at least one repeat, which main ensures, since the median is taken from a non-empty list.
// The first failed exchange gives -1 instead of a median; main then prints that row with a
// negative ratio and goes on to the next exchange.
double MedianMs(const Bench& b, LinkEnv& env, FtHandle h, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!b.run(env, h)) {
            std::fprintf(stderr, "%s: exchange failed\n", b.name);
            return -1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    RealClock clock;
    auto sim = sim::LoadSimulator("", clock);
    if (!sim.driver) {
        std::fprintf(stderr, "%s\n", sim.error.c_str());
        return 1;
    }
    NullLog log;
    LinkEnv env{*sim.driver, clock, log, nullptr, {}};
    std::vector<AdapterEntry> adapters;
    if (EnumerateAdapters(env.driver, kSearchLimit, adapters) == 0) return 1;
    const FtHandle h = OpenLink(env, adapters[0].portId, kLinkBaud);
    if (h == 0) return 1;
    // Done once, outside the timed part; the exchanges then share this link.
    CommandModePowerUp(env, h);
    // Send back what the device holds, so the verification compares equal.
    const ReadAllResult first = ReadAllExchange(env, h, false);
    // The block is filled from the leading bytes of the raw answer; the rest is not sent back.
    SettingsBlock deviceBlock{};
    std::copy_n(first.raw.begin(), deviceBlock.size(), deviceBlock.begin());

    // The benches use this and deviceBlock by reference, so both must outlive the list.
    const auto readAll = [](LinkEnv& e, FtHandle hh) { return ReadAllExchange(e, hh, false).ok; };
    // By these terms the limits are 45.8 ms for 11 bytes, 200 ms for 48, 1295.8 ms with the 800
    // and 250 ms pauses, and 600 ms for 16 * 6 + 48 = 144 bytes.
    const std::vector<Bench> benches = {
        {"identify", 11 * kByteMs, [](LinkEnv& e, FtHandle hh) { return IdentifyDevice(e, hh, false).has_value(); }},
        {"read-all", 48 * kByteMs, readAll},
        {"connect+quiet read-all", 800 + 11 * kByteMs + 250 + 48 * kByteMs,
         [&](LinkEnv& e, FtHandle hh) { return ConnectDevice(e, hh, false) && readAll(e, hh); }},
        {"send+verify", 16 * 6 * kByteMs + 48 * kByteMs,
         [&](LinkEnv& e, FtHandle hh) {
             // The callback reads the settings back over the same link, which is why the limit
             // includes another 48 bytes.
             return SendSettings(e, hh, deviceBlock, {}, [&] { return ReadAllExchange(e, hh, false); }).ok();
         }},
    };
    std::printf("%-24s %10s %10s %7s\n", "exchange", "wall ms", "limit ms", "ratio");
    for (const auto& b : benches) {
        const double wall = MedianMs(b, env, h, repeats);
        std::printf("%-24s %10.2f %10.2f %7.3f\n", b.name, wall, b.limitMs, wall / b.limitMs);
    }
    CloseLink(env, h);
    return 0;
}
