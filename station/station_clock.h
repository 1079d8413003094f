#pragma once

#include "common/clock.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace vorlo::station {

// The clock every thread of a station shares. Threads that take part in the
// station's time are counted: with virtual time, time moves on only once
// every one of them waits on the clock, and then to the earliest wake-up, so
// slots that work side by side see one timeline (a unit pulled at 95 s is
// gone for all of them at 95 s) and a day of units runs in seconds.
class StationClock : public Clock {
public:
    // One more thread takes part; called by the thread that starts it, before
    // it starts, so no time passes in between.
    virtual void Join() {}
    // The calling thread stops taking part (it ends, or waits for others).
    virtual void Leave() {}
};

// Real time; taking part costs nothing.
std::unique_ptr<StationClock> MakeRealStationClock();

// Cheap at 64 slots: each sleeper waits on its own condition, and moving time
// wakes only the threads whose wake-up it reaches. The last thread to go to
// sleep, when its own wake-up is the earliest, moves time itself and goes on
// without sleeping at all.
class SharedVirtualClock final : public StationClock {
public:
    double NowMs() const override { return nowMs_.load(std::memory_order_acquire); }
    void SleepUntilMs(double ms) override;
    void Join() override;
    void Leave() override;

private:
    struct Sleeper {
        std::condition_variable woken;
        bool due = false;
    };
    // Once everybody waits: time moves to the earliest wake-up, and every
    // sleeper due by then counts as running again.
    void AdvanceIfAllWait();

    std::mutex lock_;
    std::atomic<double> nowMs_{0.0};
    int members_ = 0;
    int waiting_ = 0;
    std::multimap<double, Sleeper*> sleepers_; // by wake-up
};

} // namespace vorlo::station
