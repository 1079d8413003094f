// A production line on one PostgreSQL server: STATIONS processes, each with
// one history recorder as a vorlo process has, each running ADAPTERS
// adapters that record one operation per second for SECONDS, against a
// throw-away cluster that syncs to disk as a real server does (started as
// the history tests start theirs). Reports the records lost and doubled,
// the server's connections while the line runs (pg_stat_activity, sampled
// every 200 ms) and the time from handing a record over to its commit.
//
//   history_line_bench [STATIONS [ADAPTERS [SECONDS]]]      (50 64 60)
//
// The adapters make records as a read makes them; their exchange with a
// device is not part of this (see flash_bench and station_bench).

#include "capture/operation_record.h"
#include "history/recorder.h"
#include "history/store_factory.h"
#include "tests/history/pg_cluster.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorlo::history;
using namespace vorlo::capture;
using Clock = std::chrono::steady_clock;

namespace {

Record LineRecord(int station, int adapter, int n)
{
    OperationEnd end;
    end.program = "vorlo";
    end.operation = "read";
    end.ok = true;
    end.message = "Gerät wurde ausgelesen!";
    end.portId = 1000 + static_cast<std::uint32_t>(adapter);
    OperationFacts f;
    f.portId = end.portId;
    f.hardwareId = static_cast<std::uint16_t>(5000 + station * 64 + adapter);
    f.firmwareVersion = 53;
    f.settingsFirst = std::array<std::uint8_t, 16>{0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1};
    f.readAlls = 1;
    Record r = MakeRecord(end, f);
    r.uid = "line-" + std::to_string(station) + "-" + std::to_string(adapter) + "-" + std::to_string(n);
    r.station = "station" + std::to_string(station);
    r.user = "bench";
    return r;
}

struct StationResult {
    long stored = 0;
    long kept = 0;
    long lost = 0;
};

// One station process: writes its latencies (ms, as doubles) and its counts
// to files in dir.
int RunStation(const std::string& url, const std::string& dir, int station, int adapters, int seconds,
               Clock::time_point start)
{
    setenv("XDG_DATA_HOME", (dir + "/station" + std::to_string(station)).c_str(), 1);
    std::string error;
    const StoreLocation location = ParseStoreLocation(url, error);
    std::atomic<long> stored{0}, kept{0}, lost{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(adapters));
    {
        Recorder recorder(location, DefaultHistoryFile(), [](const std::string& line) {
            std::fprintf(stderr, "history_line_bench: %s\n", line.c_str());
        });
        std::vector<std::thread> threads;
        for (int a = 0; a < adapters; ++a)
            threads.emplace_back([&, a] {
                // Stations and adapters are not in step: each has its own
                // moment within the second.
                std::mt19937 random(static_cast<unsigned>(station * 1000 + a));
                const auto offset = std::chrono::microseconds(random() % 1000000);
                auto& mine = latencies[static_cast<std::size_t>(a)];
                for (int n = 0; n < seconds; ++n) {
                    std::this_thread::sleep_until(start + std::chrono::seconds(n) + offset);
                    const auto t0 = Clock::now();
                    const std::string uid = recorder.Record(LineRecord(station, a, n));
                    const auto outcome = recorder.WaitFor(uid);
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    auto& count = outcome == Recorder::Outcome::Stored ? stored
                                  : outcome == Recorder::Outcome::Kept   ? kept
                                                                         : lost;
                    ++count;
                }
            });
        for (auto& t : threads) t.join();
    }
    std::ofstream out(dir + "/result" + std::to_string(station), std::ios::binary);
    const long counts[3] = {stored.load(), kept.load(), lost.load()};
    out.write(reinterpret_cast<const char*>(counts), sizeof counts);
    for (const auto& l : latencies)
        out.write(reinterpret_cast<const char*>(l.data()), static_cast<std::streamsize>(l.size() * sizeof(double)));
    return out ? 0 : 1;
}

// The numbers of the first row of a query's answer.
std::vector<long> Row(PGconn* db, const char* query)
{
    std::vector<long> values;
    PGresult* r = PQexec(db, query);
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        for (int c = 0; c < PQnfields(r); ++c) values.push_back(std::atol(PQgetvalue(r, 0, c)));
    else std::fprintf(stderr, "history_line_bench: %s: %s\n", query, PQerrorMessage(db));
    PQclear(r);
    return values;
}

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    const int stations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int adapters = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    const auto dir = std::filesystem::temp_directory_path() / ("vorlo-line-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    vorlo::history::testing::PgCluster cluster(true);
    if (!cluster.error().empty()) {
        std::fprintf(stderr, "history_line_bench: no PostgreSQL: %s\n", cluster.error().c_str());
        return 1;
    }
    const std::string url = cluster.NewDatabase();
    const auto start = Clock::now() + std::chrono::seconds(3); // every process started by then
    std::vector<pid_t> children;
    for (int s = 0; s < stations; ++s) {
        const pid_t pid = fork();
        if (pid == 0) _exit(RunStation(url, dir.string(), s, adapters, seconds, start));
        children.push_back(pid);
    }
    PGconn* monitor = PQconnectdb(url.c_str());
    if (PQstatus(monitor) != CONNECTION_OK) {
        std::fprintf(stderr, "history_line_bench: %s\n", PQerrorMessage(monitor));
        return 1;
    }
    std::printf("%d stations x %d adapters, one record per adapter and second, %d s\n", stations, adapters, seconds);
    std::fflush(stdout);

    // While the line runs: the server's connections, every kind, and those of clients.
    long mostAll = 0, mostClients = 0;
    std::atomic<int> running{stations};
    std::thread reaper([&] {
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                std::fprintf(stderr, "history_line_bench: a station failed\n");
            --running;
        }
    });
    while (running > 0) {
        const auto row = Row(monitor, "SELECT count(*), count(*) FILTER (WHERE backend_type = 'client backend') "
                                      "FROM pg_stat_activity");
        if (row.size() == 2) {
            mostAll = std::max(mostAll, row[0]);
            mostClients = std::max(mostClients, row[1]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    reaper.join();

    long stored = 0, kept = 0, lostByOutcome = 0;
    std::vector<double> latencies;
    for (int s = 0; s < stations; ++s) {
        std::ifstream in(dir / ("result" + std::to_string(s)), std::ios::binary);
        long counts[3] = {0, 0, 0};
        in.read(reinterpret_cast<char*>(counts), sizeof counts);
        stored += counts[0];
        kept += counts[1];
        lostByOutcome += counts[2];
        for (double ms = 0; in.read(reinterpret_cast<char*>(&ms), sizeof ms);) latencies.push_back(ms);
    }
    std::sort(latencies.begin(), latencies.end());
    const long expected = static_cast<long>(stations) * adapters * seconds;
    const auto rows = Row(monitor, "SELECT count(*), count(DISTINCT uid) FROM records WHERE uid LIKE 'line-%'");
    PQfinish(monitor);
    const long inStore = rows.size() == 2 ? rows[0] : -1;
    const long distinct = rows.size() == 2 ? rows[1] : -1;

    std::printf("records handed over:        %ld (stored %ld, kept in a station's file %ld, lost %ld)\n", expected,
                stored, kept, lostByOutcome);
    std::printf("records in the server:      %ld, distinct %ld: lost %ld, doubled %ld\n", inStore, distinct,
                expected - distinct, inStore - distinct);
    std::printf("server connections (most):  %ld clients (%d stations + this monitor), %ld in pg_stat_activity "
                "with the server's own processes  (limit 55)\n",
                mostClients, stations, mostAll);
    std::printf("record latency (hand-over to commit): p50 %.2f ms, p99 %.2f ms, max %.2f ms  (%zu records)\n",
                Percentile(latencies, 0.50), Percentile(latencies, 0.99), latencies.empty() ? 0.0 : latencies.back(),
                latencies.size());
    std::filesystem::remove_all(dir);
    return expected == distinct && inStore == distinct ? 0 : 1;
}
