// The real USB path against the emulated chip, in real time: identify,
// read-all, send with verification and a four-block flash, each against the
// time the line itself needs plus one latency period per turnaround, and the
// CPU time each read-all costs the tool (and the emulator, when run under
// it). Run it both ways and compare:
//
//   usb_emulation_bench --line=SCENARIO --sim=SCENARIO [REPEATS]
//   vorlo-usb-emulator --stats --scenario SCENARIO -- usb_emulation_bench --line=SCENARIO [REPEATS]
//
// SCENARIO: one FT232R with a device whose bootloader takes 20 ms per block
// (tests/usb_emulation/scenarios/quiet.json). The line time of each
// operation is its duration on the simulator's virtual clock, where every
// byte is handed over the moment it arrives. The emulator's --stats line
// "most-in-one-exchange" is the bulk IN transfers of the worst exchange; with
// --only=read-all that is the transfers per read-all.
//
// Many adapters polling, as `vorlo --port all watch` does, one thread each,
// with the tool's CPU also scaled to 64 adapters. Fifty at most run under
// the emulation: umockdev's preload library keeps at most 50 device files
// open, one per link.
//
//   vorlo-usb-emulator --scenario tests/usb_emulation/scenarios/twenty-adapters.json -- usb_emulation_bench --poll=SECONDS
//   vorlo-usb-emulator --scenario tests/usb_emulation/scenarios/fifty-adapters.json -- usb_emulation_bench --poll=SECONDS
#include "bench/hex_record.h"
#include "common/clock.h"
#include "common/log_sink.h"
#include "frontend/driver_factory.h"
#include "link/forwarding_driver.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "settings/send_settings.h"
#include "sim/simulator.h"
#include "update/block_frame.h"
#include "update/firmware_load.h"
#include "update/update_flow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorlo;

namespace {

constexpr int kFlashBlocks = 4;
constexpr double kLatencyMs = 2.0; // what the backends set
constexpr double kPollIntervalMs = 400.0;

double CpuMsSelf()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The emulator is this program's parent when it runs under it.
double CpuMsEmulator()
{
    std::ifstream stat("/proc/" + std::to_string(getppid()) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts the writes that go through: each is one turnaround of the line.
class CountingDriver final : public ForwardingDriver {
public:
    explicit CountingDriver(FtdiDriver& d) : ForwardingDriver(d) {}
    int writes = 0;
    FtStatus Write(FtHandle h, const std::uint8_t* data, std::uint32_t n, std::uint32_t& written) override
    {
        ++writes;
        return ForwardingDriver::Write(h, data, n, written);
    }
};

std::string FourBlockHex()
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("usb_emulation_bench_" + std::to_string(getpid()) + ".hex"))
                                 .string();
    std::ofstream out(path);
    for (std::uint32_t a = 0; a < kFlashBlocks * 64; a += 16) {
        std::vector<std::uint8_t> d(16);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(a + i * 3);
        out << Record(0x00, static_cast<std::uint16_t>(a), d) << "\r\n";
    }
    out << ":00000001FF\r\n";
    return path;
}

// One operation's figures: its median wall time and the writes it made.
struct Figures {
    double wallMs = 0.0;
    int turnarounds = 0;
    double cpuMs = 0.0; // tool CPU per run
    double emuMs = 0.0; // emulator CPU per run
    bool ok = true;
};

using Operation = std::function<bool(LinkEnv&, FtHandle&)>;

struct Named {
    const char* name;
    Operation run;
    int repeats;
};

std::vector<Named> Operations(int repeats)
{
    const SettingsBlock block{0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 2};
    return {
        {"identify", [](LinkEnv& env, FtHandle& h) { return IdentifyDevice(env, h, false).has_value(); }, repeats},
        {"read-all", [](LinkEnv& env, FtHandle& h) { return ReadAllExchange(env, h, false).ok; }, repeats},
        {"send",
         [block](LinkEnv& env, FtHandle& h) {
             return SendSettings(env, h, block, [](int) {}, [&] { return ReadAllExchange(env, h, false); }).ok();
         },
         std::max(1, repeats / 5)},
        // Run apart (RunAll): entering the bootloader is not part of the flash.
        {"flash", nullptr, 1},
    };
}

// Runs every operation (or only the one named) on the given driver.
std::vector<Figures> RunAll(FtdiDriver& base, Clock& clock, const FirmwareImage& image, int repeats, bool emulated,
                            const std::string& only)
{
    CountingDriver driver(base);
    MemoryLog log;
    LinkEnv env{driver, clock, log, nullptr, {}};
    std::vector<AdapterEntry> adapters;
    std::vector<Figures> out;
    if (EnumerateAdapters(env.driver, kSearchLimit, adapters) == 0) return out;
    const std::uint32_t port = adapters[0].portId;
    FtHandle h = OpenLink(env, port, kLinkBaud);
    if (h == 0 || !ConnectDevice(env, h, false)) return out;
    for (const auto& op : Operations(repeats)) {
        Figures f;
        if (!only.empty() && only != op.name) {
            out.push_back(f);
            continue;
        }
        std::vector<double> walls;
        const double cpu0 = CpuMsSelf();
        const double emu0 = emulated ? CpuMsEmulator() : 0.0;
        for (int i = 0; i < op.repeats; ++i) {
            double t0 = clock.NowMs();
            const int w0 = driver.writes;
            if (!op.run) {
                if (!EnterUpdateMode(env, h)) f.ok = false;
                CloseLink(env, h);
                h = OpenLink(env, port, kLinkBaud);
                t0 = clock.NowMs();
                const int wf = driver.writes;
                FlashView view;
                f.ok = f.ok && FlashFirmwareImage(env, h, image, view).outcome == FlashOutcome::Programmed;
                walls.push_back(clock.NowMs() - t0);
                f.turnarounds = driver.writes - wf;
                break;
            }
            f.ok = op.run(env, h) && f.ok;
            walls.push_back(clock.NowMs() - t0);
            f.turnarounds = driver.writes - w0;
        }
        f.cpuMs = (CpuMsSelf() - cpu0) / static_cast<double>(walls.size());
        f.emuMs = emulated ? (CpuMsEmulator() - emu0) / static_cast<double>(walls.size()) : 0.0;
        std::sort(walls.begin(), walls.end());
        f.wallMs = walls[walls.size() / 2];
        out.push_back(f);
    }
    CloseLink(env, h);
    return out;
}

int Poll(double seconds)
{
    RealClock clock;
    DriverResult made = MakeDriver(DriverChoice{}, clock);
    if (!made.driver) {
        std::fprintf(stderr, "%s\n", made.error.c_str());
        return 1;
    }
    MemoryLog searchLog;
    std::vector<AdapterEntry> adapters;
    EnumerateAdapters(*made.driver, kNoAdapterLimit, adapters);
    if (adapters.empty()) {
        std::fprintf(stderr, "no adapter\n");
        return 1;
    }
    // One driver per adapter and thread, as the command line does.
    std::atomic<int> readAlls{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    for (const auto& a : adapters) {
        threads.emplace_back([&, port = a.portId] {
            RealClock c;
            DriverResult d = MakeDriver(DriverChoice{}, c);
            MemoryLog log;
            LinkEnv env{*d.driver, c, log, nullptr, {}};
            env.openLimit = kNoAdapterLimit;
            FtHandle h = OpenLink(env, port, kLinkBaud);
            const bool connected = h != 0 && ConnectDevice(env, h, false);
            ++ready;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!connected) {
                ++failed;
                return;
            }
            const double end = c.NowMs() + seconds * 1000.0;
            for (double next = c.NowMs(); next < end; next += kPollIntervalMs) {
                c.SleepUntilMs(next);
                if (ReadAllExchange(env, h, false).ok) ++readAlls;
                else ++failed;
            }
            CloseLink(env, h);
        });
    }
    while (ready < static_cast<int>(threads.size())) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double cpu0 = CpuMsSelf();
    const double emu0 = CpuMsEmulator();
    const auto t0 = std::chrono::steady_clock::now();
    go = true;
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double toolPercent = 100.0 * (CpuMsSelf() - cpu0) / wall;
    std::printf("%zu adapters polling every %.0f ms for %.0f s: tool CPU %.1f %% of one core (%.1f %% for 64), "
                "emulator %.1f %%; %d read-alls, %d failed\n",
                adapters.size(), kPollIntervalMs, seconds, toolPercent,
                toolPercent * 64.0 / static_cast<double>(adapters.size()), 100.0 * (CpuMsEmulator() - emu0) / wall,
                readAlls.load(), failed.load());
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    DriverChoice choice;
    std::string line;
    std::string only;
    int repeats = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--sim=", 0) == 0) {
            choice.simulated = true;
            choice.scenarioPath = a.substr(6);
        } else if (a.rfind("--line=", 0) == 0) {
            line = a.substr(7);
        } else if (a.rfind("--only=", 0) == 0) {
            only = a.substr(7);
        } else if (a.rfind("--poll=", 0) == 0) {
            return Poll(std::atof(a.c_str() + 7));
        } else {
            repeats = std::max(1, std::atoi(a.c_str()));
        }
    }
    if (line.empty()) {
        std::fprintf(stderr, "usage: usb_emulation_bench --line=SCENARIO [--sim=SCENARIO] [--only=OPERATION] [REPEATS]\n"
                             "       usb_emulation_bench --poll=SECONDS\n");
        return 2;
    }
    const bool emulated = std::getenv("UMOCKDEV_DIR") != nullptr;

    const std::string hex = FourBlockHex();
    FirmwareImage image;
    MemoryLog loadLog;
    const bool loaded = LoadFirmwareImage(hex, image, loadLog).ok();
    std::filesystem::remove(hex);
    if (!loaded) return 1;

    // The line's own time, on the simulator's virtual clock.
    VirtualClock virtualClock;
    sim::LoadResult reference = sim::LoadSimulator(line, virtualClock);
    if (!reference.driver) {
        std::fprintf(stderr, "%s\n", reference.error.c_str());
        return 1;
    }
    const std::vector<Figures> lineTimes = RunAll(*reference.driver, virtualClock, image, 1, false, only);

    RealClock clock;
    DriverResult made = MakeDriver(choice, clock);
    if (!made.driver) {
        std::fprintf(stderr, "%s\n", made.error.c_str());
        return 1;
    }
    const std::vector<Figures> real = RunAll(*made.driver, clock, image, repeats, emulated, only);
    DestroyFirmwareImage(image);
    if (real.size() != lineTimes.size() || real.empty()) {
        std::fprintf(stderr, "no adapter or connect failed\n");
        return 1;
    }
    const char* names[] = {"identify", "read-all", "send", "flash"};
    const char* mode = emulated ? "emulated USB" : "--sim";
    int status = 0;
    for (std::size_t i = 0; i < real.size(); ++i) {
        if (!only.empty() && only != names[i]) continue;
        const Figures& r = real[i];
        const double limit = lineTimes[i].wallMs + r.turnarounds * kLatencyMs;
        std::printf("%-12s %-9s %8.1f ms wall median, line %8.1f ms + %3d turnarounds x %.0f ms, ratio %.3f; "
                    "CPU per run %.1f ms tool",
                    mode, names[i], r.wallMs, lineTimes[i].wallMs, r.turnarounds, kLatencyMs, r.wallMs / limit, r.cpuMs);
        if (emulated) std::printf(", %.1f ms emulator", r.emuMs);
        std::printf("%s\n", r.ok ? "" : "  FAILED");
        if (!r.ok) status = 1;
    }
    return status;
}
