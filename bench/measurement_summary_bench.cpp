// What a lot's summary costs when its units were measured:
//   measurement_summary_bench [UNITS [MEASUREMENTS]]   (default: 100000 10)
// An SQLite history of UNITS station units of one lot (and a fifth as many
// of another), each with MEASUREMENTS measurements, as a station records
// them. Then, median of five: the per-measurement statistics from the store
// (the SQL the summary runs), and `vorlo history --lot L1 --summary` as its
// own process, each against the 1 s goal.

#include "history/sqlite_store.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace vorlo::history;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalMs = 1000.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Needs at least one value, as it indexes without a check. Its callers pass five, which gives the
// third smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds one unit with its measurements and derives the verdict from them. The generator belongs
// to the caller and runs on from unit to unit, so the units get different values.
Record Unit(long n, const std::string& lot, int measurements, std::mt19937& rng)
{
    // The fail limits lie 700 from the mean, almost 3.9 standard deviations, and the marginal ones
    // 400, about 2.2. So a few percent of the values are marginal and roughly one in ten thousand
    // fails.
    std::normal_distribution<double> spread(15200.0, 180.0);
    Record r;
    r.uid = "u" + std::to_string(n) + lot;
    r.timeMs = 1700000000000 + n * 1000;
    r.station = "st1";
    r.user = "erika";
    r.program = "vorlo";
    r.version = "5.32";
    r.portId = 0x00020001 + static_cast<std::uint32_t>(n % 8);
    r.hardwareId = 5001;
    r.operation = "station-unit";
    r.ok = true;
    auto list = nlohmann::ordered_json::array();
    for (int m = 0; m < measurements; ++m) {
        const double v = std::round(spread(rng));
        // Fail is tested first, since a failing value lies outside the marginal limits too. The
        // limits themselves belong to the better side: 14499 fails, 14500 is marginal, 14800
        // passes.
        const char* outcome = v < 14500 || v > 15900 ? "fail" : v < 14800 || v > 15600 ? "marginal" : "pass";
        // One failed measurement fails the unit for good; a marginal one does not.
        r.ok = r.ok && std::string(outcome) != "fail";
        // A list made up only of name and value pairs becomes a JSON object, so each measurement
        // is one object in the array.
        list.push_back({{"name", "M" + std::to_string(m)}, {"source", "Ref1"}, {"value", v}, {"low", 14500.0},
                        {"high", 15900.0}, {"marginalLow", 14800.0}, {"marginalHigh", 15600.0}, {"unit", "digits"},
                        {"outcome", outcome}});
    }
    nlohmann::ordered_json d;
    d["recipe"] = "Bench";
    d["slot"] = "Platz " + std::to_string(n % 8 + 1);
    d["lot"] = lot;
    d["unit"] = n;
    // From here on r.ok must be final: the result, the step and the error code are all derived
    // from it.
    d["result"] = r.ok ? "pass" : "fail";
    d["step"] = r.ok ? "" : "measure";
    d["measurements"] = list;
    r.errorCode = r.ok ? "" : "verification-failed";
    r.details = d.dump();
    return r;
}

double CliMs(const std::string& history)
{
    // The child inherits a copy of any unwritten output, and its freopen would write that out a
    // second time.
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        // The program is given twice, once as the path to run and once as the child's argv[0].
        execl(VORLO_PROGRAM, VORLO_PROGRAM, "--history", history.c_str(), "history", "--lot", "L1", "--summary",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = Ms(Clock::now() - t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("vorlo history failed (status %d)\n", status);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const long units = argc > 1 ? std::atol(argv[1]) : 100000;
    const int measurements = argc > 2 ? std::atoi(argv[2]) : 10;
    const auto dir = std::filesystem::temp_directory_path() / ("vorlo-measurement-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "line.sqlite").string();
    {
        SqliteStore store(path);
        // The fixed seed gives the same measurements on every run, so results can be compared.
        std::mt19937 rng(1);
        const auto t0 = Clock::now();
        std::vector<Record> batch;
        // The numbering runs on into the second lot, so uids and times do not repeat. By default,
        // units 0 to 99,999 are in L1 and 100,000 to 119,999 in L2, which the filter has to leave
        // out.
        for (long n = 0; n < units + units / 5; ++n) {
            batch.push_back(Unit(n, n < units ? "L1" : "L2", measurements, rng));
            if (batch.size() == 5000) {
                store.Add(batch);
                batch.clear();
            }
        }
        // Writes what is left after the full batches. The default 120,000 units fill exactly 24
        // batches, so here Add gets an empty one.
        store.Add(batch);
        std::printf("recorded %ld units with %d measurements each (and %ld of another lot): %.1f s\n", units,
                    measurements, units / 5, Ms(Clock::now() - t0) / 1000.0);
    }
    Filter lot;
    lot.lot = "L1";
    std::vector<double> query, cli;
    std::size_t names = 0;
    std::int64_t n = 0;
    for (int i = 0; i < 5; ++i) {
        // Each round opens the store anew, before the clock starts, so the first figure covers the
        // query alone. The figure from CliMs includes starting the program and opening the
        // history.
        SqliteStore store(path, SqliteStore::Mode::Read);
        const auto t0 = Clock::now();
        const auto stats = store.MeasurementSummary(lot);
        query.push_back(Ms(Clock::now() - t0));
        names = stats.size();
        // Every unit has each name once, so the first entry's count stands for all of them:
        // 100,000 by default.
        n = stats.empty() ? 0 : stats.front().n;
        cli.push_back(CliMs(path));
    }
    std::printf("measurement statistics in SQL (%zu names, n = %lld each): %7.1f ms  (%.2f of the %.0f ms goal)\n",
                names, static_cast<long long>(n), Median(query), Median(query) / kGoalMs, kGoalMs);
    std::printf("vorlo history --lot L1 --summary, own process:         %7.1f ms  (%.2f of the %.0f ms goal)\n",
                Median(cli), Median(cli) / kGoalMs, kGoalMs);
    std::filesystem::remove_all(dir);
    return 0;
}
