#pragma once

#include "common/clock.h"

#include <atomic>
#include <chrono>

namespace vorlo::usbemu {

// The simulator's real clock, started when the program under test first
// touches an adapter: scenario times then count from about the same moment
// as in a --sim run of it. Before Start() it stands at 0.
class SpawnClock final : public Clock {
public:
    void Start() { startNs_ = Steady(); }
    double NowMs() const override
    {
        const long long start = startNs_.load();
        return start == 0 ? 0.0 : static_cast<double>(Steady() - start) / 1e6;
    }
    void SleepUntilMs(double ms) override;

private:
    static long long Steady()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<long long> startNs_{0};
};

} // namespace vorlo::usbemu
