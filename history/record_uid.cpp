#include "history/record.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

namespace vorlo::history {

std::string NewRecordUid()
{
    // Seeded from the device's entropy and the clock, so two stations (or two
    // processes started in the same millisecond) do not share a sequence.
    static std::mutex lock;
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(),
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                           static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    std::lock_guard guard(lock);
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(engine()),
                  static_cast<unsigned long long>(engine()));
    return text;
}

} // namespace vorlo::history
