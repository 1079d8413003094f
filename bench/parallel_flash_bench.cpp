// Several adapters flashed at once, in real time against the simulator, the
// way a production line runs `vorlo --port all flash FILE --yes`: wall time
// for N devices against one device, and CPU time per device.
//
//   parallel_flash_bench [BLOCKS] [REPEATS] [N ...]
//
// BLOCKS: image size in 64-byte blocks (default 4); REPEATS: runs per N,
// the median is shown (default 3); N: the numbers of adapters (default 1, 2,
// 4, 8, 32, 64; beyond the window's 20-open and 50-list limits, which the
// command line does not have). The target for "vs N=1" is at most 1.02.

#include "bench/hex_record.h"
#include "cli/cli_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Scenario(int n)
{
    std::string s = R"({"adapters":[)";
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string(R"({"chipType":5,"portId":)") + std::to_string(2001 + i) +
             R"(,"device":{}})";
    return s + "]}";
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Result {
    double wallMs;
    double cpuMs;
    int status;
    std::string err;
};

Result Run(const std::string& scenarioPath, const std::string& hexPath)
{
    std::vector<std::string> args = {"vorlo", "--sim=" + scenarioPath, "--port", "all", "flash", hexPath, "--yes"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int status = vorlo::cli::Main(static_cast<int>(argv.size()), argv.data(), out, err);
    const auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), (CpuSeconds() - cpu0) * 1000.0, status,
            err.str()};
}

} // namespace

int main(int argc, char** argv)
{
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto dir = std::filesystem::temp_directory_path() / "vorlo-parallel-flash-bench";
    std::filesystem::create_directories(dir);
    const auto hex = dir / "image.hex";
    {
        std::ofstream f(hex);
        for (int a = 0; a < blocks * 64; a += 16) {
            std::vector<std::uint8_t> data(16);
            for (int i = 0; i < 16; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a + i);
            f << Record(0, static_cast<std::uint16_t>(a), data) << "\n";
        }
        f << Record(1, 0, {}) << "\n";
    }

    std::printf("%d-block image, median of %d runs, real time\n", blocks, repeats);
    std::printf("%4s  %10s  %8s  %14s\n", "N", "wall ms", "vs N=1", "CPU ms/device");
    double single = 0;
    std::vector<int> counts;
    for (int i = 3; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = {1, 2, 4, 8, 32, 64};
    if (counts.front() != 1) counts.insert(counts.begin(), 1);
    for (int n : counts) {
        const auto scenario = dir / ("line-" + std::to_string(n) + ".json");
        std::ofstream(scenario) << Scenario(n);
        std::vector<Result> runs;
        for (int r = 0; r < repeats; ++r) runs.push_back(Run(scenario.string(), hex.string()));
        for (const auto& r : runs)
            if (r.status != 0) {
                std::fprintf(stderr, "a flash of %d devices failed (exit %d): %s\n", n, r.status, r.err.c_str());
                return 1;
            }
        std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.wallMs < b.wallMs; });
        const Result& median = runs[runs.size() / 2];
        if (n == 1) single = median.wallMs;
        std::printf("%4d  %10.1f  %8.3f  %14.1f\n", n, median.wallMs, median.wallMs / single, median.cpuMs / n);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
