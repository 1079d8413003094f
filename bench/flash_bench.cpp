// The firmware update's speed: a full buffer 0 (232 blocks) flashed to the
// simulated bootloader in real time, against the least time the line allows
// (every byte of the connect, the blocks with their echoes and answers, and
// the end frame at 2400 baud, 10 bits a byte); and the time one 16 KB HEX
// file takes to load.
//
//   flash_bench [LOADS] [--programming-ms MS] [--load-only]
//
// LOADS: HEX loads to time (default 200). The simulated bootloader takes MS
// (default 0) to program each block; that time is added to the limit, so
// the ratio shows what the tool itself adds to the line.

#include "bench/hex_record.h"
#include "common/clock.h"
#include "common/log_sink.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "sim/simulator.h"
#include "update/block_frame.h"
#include "update/firmware_load.h"
#include "update/update_flow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vorlo;

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 2400.0;

// The whole 16 KB address space in 16-byte records, as compilers write them.
std::string SixteenKbHex()
{
    std::string text;
    for (std::uint32_t a = 0; a < kImageEnd; a += 16) {
        std::vector<std::uint8_t> d(16);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>((a + i) * 7);
        text += Record(0x00, static_cast<std::uint16_t>(a), d) + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int BenchLoad(const std::string& path, int loads)
{
    std::vector<double> times;
    NullLog log;
    for (int i = 0; i < loads; ++i) {
        FirmwareImage image;
        const auto t0 = std::chrono::steady_clock::now();
        const LoadReport r = LoadFirmwareImage(path, image, log);
        const auto t1 = std::chrono::steady_clock::now();
        DestroyFirmwareImage(image);
        if (!r.ok()) {
            std::fprintf(stderr, "load failed: %s\n", r.readerError.c_str());
            return 1;
        }
        times.push_back(Ms(t0, t1));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-28s %10.3f ms median, %.3f ms min, %.3f ms max over %d loads (%ju bytes)\n",
                "HEX load (16 KB image)",
                times[times.size() / 2], times.front(), times.back(), loads,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
    return 0;
}

int BenchFlash(const std::string& path, double programmingMs)
{
    RealClock clock;
    const std::string scenario = R"({"adapters":[{"chipType":5,"portId":1,"device":{"bootloader":{"programmingDelayMs":)" +
                                 std::to_string(programmingMs) + "}}}]}";
    auto sim = sim::LoadSimulatorFromText(scenario, clock);
    if (!sim.driver) {
        std::fprintf(stderr, "%s\n", sim.error.c_str());
        return 1;
    }
    MemoryLog log;
    LinkEnv env{*sim.driver, clock, log, nullptr, {}};
    std::vector<AdapterEntry> adapters;
    if (EnumerateAdapters(env.driver, kSearchLimit, adapters) == 0) return 1;
    const std::uint32_t port = adapters[0].portId;

    // Into the bootloader as the update flow does it (not timed).
    FtHandle h = OpenLink(env, port, kLinkBaud);
    CommandModePowerUp(env, h);
    if (!EnterUpdateMode(env, h)) return 1;
    CloseLink(env, h);

    FirmwareImage image;
    if (!LoadFirmwareImage(path, image, log).ok()) return 1;
    const int blocks = BlockCount(image[0]);
    h = OpenLink(env, port, kLinkBaud);
    FlashView view;
    const auto t0 = std::chrono::steady_clock::now();
    const FlashResult r = FlashFirmwareImage(env, h, image, view);
    const auto t1 = std::chrono::steady_clock::now();
    CloseLink(env, h);
    DestroyFirmwareImage(image);
    if (r.outcome != FlashOutcome::Programmed) {
        std::fprintf(stderr, "flash failed: %s\n", r.error.c_str());
        return 1;
    }
    // Connect 1 + 2 bytes, each block 67 + 67 + 1, end frame 2 + 2; and the
    // bootloader's programming time per block.
    const double limitMs = (3.0 + blocks * 135.0 + 4.0) * kByteMs + blocks * programmingMs;
    const double wall = Ms(t0, t1);
    std::printf("%-28s %10.1f ms wall, %10.1f ms limit, ratio %.4f (%d blocks, %.0f ms programming each)\n",
                "flash (real time)", wall, limitMs, wall / limitMs, blocks, programmingMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool loadOnly = false;
    int loads = 200;
    double programmingMs = 0.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load-only") == 0) loadOnly = true;
        else if (std::strcmp(argv[i], "--programming-ms") == 0 && i + 1 < argc)
            programmingMs = std::max(0.0, std::atof(argv[++i]));
        else loads = std::max(1, std::atoi(argv[i]));
    }
    const auto path = (std::filesystem::temp_directory_path() / "vorlo-flash-bench.hex").string();
    std::ofstream(path, std::ios::binary) << SixteenKbHex();
    int rc = BenchLoad(path, loads);
    if (rc == 0 && !loadOnly) rc = BenchFlash(path, programmingMs);
    std::filesystem::remove(path);
    return rc;
}
