// The cost of the device history:
//  - recording one operation (making the record and committing it) on an
//    SQLite file and on PostgreSQL on localhost (a throw-away cluster this
//    program starts), and its share of a `vorlo read` in real time against
//    the simulator (target: at most 1 %);
//  - 10,000 records, queried by device (target: at most 50 ms);
//  - `vorlo history --limit 50` on an SQLite history of BIG records (default
//    10,000,000; target: at most 50 ms and 50 MB resident), as its own
//    process.
//
//   history_bench [REPEATS [BIG]]

#include "cli/cli_main.h"
#include "capture/operation_record.h"
#include "history/store_factory.h"
#include "tests/history/pg_cluster.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

using namespace vorlo::history;
using namespace vorlo::capture;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, so the caller's list keeps its order. With an even count it takes the upper
// middle value, so 20 times give the 11th smallest; an empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

OperationFacts ReadFacts()
{
    OperationFacts f;
    f.portId = 1001;
    f.hardwareId = 5001;
    f.firmwareVersion = 53;
    f.settingsFirst = std::array<std::uint8_t, 16>{0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1};
    f.readAlls = 1;
    return f;
}

// Makes a successful read whose facts are fixed. The uid is fresh on each call, while the device
// and the time come from the caller, so a batch can be spread over devices and moments.
Record ReadRecord(std::uint32_t hwid, std::int64_t timeMs)
{
    OperationEnd end;
    end.program = "vorlo";
    end.operation = "read";
    end.ok = true;
    end.message = "Gerät wurde ausgelesen!";
    OperationFacts f = ReadFacts();
    // The id is cut to 16 bits here. The benchmark stays below that limit: its highest id is 7999,
    // from FillBig.
    f.hardwareId = static_cast<std::uint16_t>(hwid);
    Record r = MakeRecord(end, f);
    r.uid = NewRecordUid();
    r.timeMs = timeMs;
    r.station = "bench";
    r.user = "bench";
    return r;
}

// The store is already open, so each time covers building one record and adding it as a batch of
// one, without the cost of connecting.
double RecordOneMs(Store& store, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        store.Add({ReadRecord(5001, 1700000000000 + i)});
        times.push_back(Ms(Clock::now() - t0));
    }
    return Median(times);
}

// 10,000 records of 100 devices, then the history of one device.
double QueryByDeviceMs(Store& store)
{
    std::vector<Record> batch;
    // Devices 6000 to 6099 get 100 records each. None of them is 5001, the device of the
    // single-record timings, so the row count checked below holds whatever was recorded before.
    for (int i = 0; i < 10000; ++i) batch.push_back(ReadRecord(6000 + static_cast<std::uint32_t>(i % 100), 1710000000000 + i));
    store.Add(batch);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        Filter f;
        // 7 and 100 share no factor, so the 20 queries ask for 20 different devices: 6000, 6007,
        // 6014 and so on, with i = 15 wrapping round to 6005.
        f.hardwareId = 6000 + static_cast<std::uint32_t>(i * 7 % 100);
        const auto t0 = Clock::now();
        const auto rows = store.Query(f);
        times.push_back(Ms(Clock::now() - t0));
        if (rows.size() != 100) std::fprintf(stderr, "history_bench: %zu rows, expected 100\n", rows.size());
    }
    return Median(times);
}

// A history of count records of 3,000 devices on 64 adapters of 50
// stations, written as a line would (in batches, every index in place).
void FillBig(const std::string& path, long count)
{
    std::string error;
    auto store = OpenStore(ParseStoreLocation(path, error));
    constexpr long kBatch = 10000;
    std::vector<Record> batch;
    for (long i = 0; i < count; ++i) {
        // 3000 is a multiple of 50, so a device stays at one station, but its port changes: device
        // 5001 is at station1 for both i = 1 and i = 3001, on ports 1001 and 1057. The times rise
        // by one second per record.
        Record r = ReadRecord(5000 + static_cast<std::uint32_t>(i % 3000), 1700000000000 + i * 1000);
        r.station = "station" + std::to_string(i % 50);
        r.portId = 1000 + static_cast<std::uint32_t>(i % 64);
        batch.push_back(std::move(r));
        // The second condition writes the last batch even when it is not full; with 25,000 records
        // the batches are 10,000, 10,000 and 5,000.
        if (static_cast<long>(batch.size()) == kBatch || i + 1 == count) {
            store->Add(batch);
            batch.clear();
        }
    }
}

// Wall time and peak resident memory of the vorlo program itself.
void RunVorlo(const std::vector<std::string>& args, double& ms, double& residentMb)
{
    // The clock starts before the fork, so the time includes creating the process, loading the
    // program and its exit.
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
        std::vector<std::string> all = {VORLO_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        // execv needs a null pointer at the end of the list. The other pointers lead into the
        // strings of all, which must stay unchanged until the call.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. The parent then sees a status other than 0 and reports the
        // run as failed.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage for children would mix in the other
    // processes this program has waited for.
    wait4(pid, &status, 0, &usage);
    ms = Ms(Clock::now() - t0);
    // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50 MB.
    residentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "history_bench: vorlo failed\n");
}

// Runs the command inside this process with the history off, so the time that the recording costs
// are compared with contains no recording. The output is collected in strings and dropped.
double ReadWallMs()
{
    std::vector<std::string> args = {"vorlo", "--sim", "--history", "off", "read"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    const auto t0 = Clock::now();
    vorlo::cli::Main(static_cast<int>(argv.size()), argv.data(), out, err);
    return Ms(Clock::now() - t0);
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    const long big = argc > 2 ? std::atol(argv[2]) : 10000000;
    const auto dir = std::filesystem::temp_directory_path() / ("vorlo-history-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    const double readMs = ReadWallMs();
    std::printf("vorlo --sim read, real time:          %8.1f ms\n", readMs);

    struct Target {
        const char* name;
        std::string location;
    };
    std::vector<Target> targets = {{"SQLite", (dir / "bench.sqlite").string()}};
    vorlo::history::testing::PgCluster cluster(true);
    // Without a usable cluster the benchmark goes on with SQLite alone.
    if (cluster.error().empty()) targets.push_back({"PostgreSQL", cluster.NewDatabase()});
    else std::printf("PostgreSQL: not measured (%s)\n", cluster.error().c_str());

    for (const auto& t : targets) {
        std::string error;
        auto store = OpenStore(ParseStoreLocation(t.location, error));
        const double one = RecordOneMs(*store, repeats);
        // A vorlo run connects once, checks the schema and writes.
        std::vector<double> runs;
        // A tenth of the repeats, but at least five: 100 repeats give 10 runs, 20 give 5.
        for (int i = 0; i < std::max(5, repeats / 10); ++i) {
            const auto t0 = Clock::now();
            // The store is a temporary that ends with this statement, so letting go of it is part
            // of the time. The location has been opened and written to by now, so these runs meet
            // an existing history.
            OpenStore(ParseStoreLocation(t.location, error))->Add({ReadRecord(5001, 1700000000000 + i)});
            runs.push_back(Ms(Clock::now() - t0));
        }
        const double run = Median(runs);
        std::printf("%-10s open, check schema, record: %7.3f ms  (%.2f %% of a read)\n", t.name, run,
                    100.0 * run / readMs);
        std::printf("%-10s record one operation:      %8.3f ms  (%.2f %% of a read; limit 1 %%)\n", t.name, one,
                    100.0 * one / readMs);
        // Must come last for each target: it adds 10,000 records, and the single-record times
        // above are meant for a small history.
        std::printf("%-10s 10,000 records, by device: %8.3f ms  (limit 50 ms)\n", t.name, QueryByDeviceMs(*store));
    }

    const std::string bigFile = (dir / "big.sqlite").string();
    const auto fill0 = Clock::now();
    FillBig(bigFile, big);
    std::printf("SQLite     %ld records written in:  %8.1f s\n", big, Ms(Clock::now() - fill0) / 1000.0);
    // The filters differ in how much they match. With 10,000,000 records, device 5001 has 3,334 of
    // them and station7 has 200,000.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--history", bigFile, "history", "--limit", "50", "--include-simulated"},
          std::vector<std::string>{"--history", bigFile, "history", "--limit", "50", "--device", "5001"},
          std::vector<std::string>{"--history", bigFile, "history", "--limit", "50", "--station", "station7"}}) {
        std::vector<double> times;
        // Each run overwrites this, so the memory printed is the last run's, while the time is the
        // median of five.
        double resident = 0;
        for (int i = 0; i < 5; ++i) {
            double ms = 0;
            RunVorlo(args, ms, resident);
            times.push_back(ms);
        }
        // The label is built from the fourth to sixth arguments, so every list above needs at
        // least six. It shows the filter's name without its value, as in "--limit 50 --device".
        std::printf("SQLite     %-28s %8.1f ms, %6.1f MB resident  (limits 50 ms, 50 MB)\n",
                    (args[3] + " " + args[4] + " " + args[5]).c_str(), Median(times), resident);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
