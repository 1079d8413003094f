// The real USB path against the emulated chip, in real time: read-alls and a
// four-block flash, wall time against the least time the line allows, and
// the CPU time each read-all costs the tool (and the emulator, when run
// under it). Run it both ways and compare:
//
//   usb_emulation_bench --sim=SCENARIO [REPEATS]
//   vorlo-usb-emulator --scenario SCENARIO -- usb_emulation_bench [REPEATS]
//
// SCENARIO: one FT232R with a device whose bootloader takes 20 ms per block
// (tests/usb_emulation/scenarios/quiet.json).
#include "bench/hex_record.h"
#include "common/clock.h"
#include "common/log_sink.h"
#include "frontend/driver_factory.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "update/block_frame.h"
#include "update/firmware_load.h"
#include "update/update_flow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace vorlo;

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 2400.0;
constexpr double kProgrammingMs = 20.0;
constexpr int kFlashBlocks = 4;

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

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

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

} // namespace

int main(int argc, char** argv)
{
    DriverChoice choice;
    int repeats = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--sim=", 0) == 0) {
            choice.simulated = true;
            choice.scenarioPath = a.substr(6);
        } else {
            repeats = std::max(1, std::atoi(a.c_str()));
        }
    }
    const bool emulated = std::getenv("UMOCKDEV_DIR") != nullptr;
    RealClock clock;
    DriverResult made = MakeDriver(choice, clock);
    if (!made.driver) {
        std::fprintf(stderr, "%s\n", made.error.c_str());
        return 1;
    }
    MemoryLog log;
    LinkEnv env{*made.driver, clock, log, nullptr, {}};
    std::vector<AdapterEntry> adapters;
    if (EnumerateAdapters(env.driver, kSearchLimit, adapters) == 0) {
        std::fprintf(stderr, "no adapter\n");
        return 1;
    }
    const std::uint32_t port = adapters[0].portId;
    FtHandle h = OpenLink(env, port, kLinkBaud);
    if (h == 0 || !ConnectDevice(env, h, false)) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }

    std::vector<double> walls;
    const double cpu0 = CpuMsSelf();
    const double emu0 = emulated ? CpuMsEmulator() : 0.0;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!ReadAllExchange(env, h, false).ok) {
            std::fprintf(stderr, "read-all failed\n");
            return 1;
        }
        walls.push_back(Ms(t0, std::chrono::steady_clock::now()));
    }
    const double cpu = (CpuMsSelf() - cpu0) / repeats;
    const double emu = emulated ? (CpuMsEmulator() - emu0) / repeats : 0.0;
    std::sort(walls.begin(), walls.end());
    const double readLimit = 48 * kByteMs;
    const char* mode = emulated ? "emulated USB" : "--sim";
    std::printf("%-14s read-all   %8.1f ms wall median, %8.1f ms limit, ratio %.3f; CPU per read-all %.1f ms tool",
                mode, walls[walls.size() / 2], readLimit, walls[walls.size() / 2] / readLimit, cpu);
    if (emulated) std::printf(", %.1f ms emulator", emu);
    std::printf(" (%d read-alls)\n", repeats);

    if (!EnterUpdateMode(env, h)) {
        std::fprintf(stderr, "enter update failed\n");
        return 1;
    }
    CloseLink(env, h);
    const std::string hex = FourBlockHex();
    FirmwareImage image;
    const bool loaded = LoadFirmwareImage(hex, image, log).ok();
    std::filesystem::remove(hex);
    if (!loaded) return 1;
    h = OpenLink(env, port, kLinkBaud);
    FlashView view;
    const auto t0 = std::chrono::steady_clock::now();
    const FlashResult r = FlashFirmwareImage(env, h, image, view);
    const double wall = Ms(t0, std::chrono::steady_clock::now());
    CloseLink(env, h);
    DestroyFirmwareImage(image);
    if (r.outcome != FlashOutcome::Programmed) {
        std::fprintf(stderr, "flash failed: %s\n", r.error.c_str());
        return 1;
    }
    const double flashLimit = (3.0 + r.blocks * 135.0 + 4.0) * kByteMs + r.blocks * kProgrammingMs;
    std::printf("%-14s flash      %8.1f ms wall, %8.1f ms limit, ratio %.3f (%d blocks)\n", mode, wall, flashLimit,
                wall / flashLimit, r.blocks);
    return 0;
}
