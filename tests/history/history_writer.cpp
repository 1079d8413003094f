// Writes records into a history store from several threads at once, as the
// devices of one station do; the history tests run two of these side by side
// and kill one in the middle of a write.
//
//   history_writer LOCATION THREADS COUNT TAG
//
// Each thread opens its own connection and writes COUNT records, one per
// transaction, uid "TAG-<thread>-<n>". Each committed uid is printed on a
// line of its own as soon as the store took it.

#include "history/store_factory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vorlo::history;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_writer LOCATION THREADS COUNT TAG\n");
        return 2;
    }
    std::string error;
    const StoreLocation location = ParseStoreLocation(argv[1], error);
    const int threads = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    const std::string tag = argv[4];
    std::mutex printing;
    int failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            try {
                auto store = OpenStore(location);
                for (int n = 0; n < count; ++n) {
                    Record r;
                    r.uid = tag + "-" + std::to_string(t) + "-" + std::to_string(n);
                    r.timeMs = 1700000000000 + n;
                    r.station = tag;
                    r.program = "history_writer";
                    r.operation = "read";
                    r.ok = true;
                    r.hardwareId = static_cast<std::uint32_t>(t);
                    r.details = R"({"settingsRead":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})";
                    store->Add({r});
                    std::lock_guard guard(printing);
                    std::printf("%s\n", r.uid.c_str());
                    std::fflush(stdout);
                }
            } catch (const StoreError& e) {
                std::lock_guard guard(printing);
                std::fprintf(stderr, "history_writer: %s\n", e.what());
                ++failures;
            }
        });
    for (auto& w : workers) w.join();
    return failures == 0 ? 0 : 1;
}
