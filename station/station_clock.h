#pragma once

#include "common/clock.h"

#include <condition_variable>
#include <set>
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

class SharedVirtualClock final : public StationClock {
public:
    double NowMs() const override;
    void SleepUntilMs(double ms) override;
    void Join() override;
    void Leave() override;

private:
    // Moves time to the earliest wake-up once everybody waits.
    void AdvanceIfAllWait();

    mutable std::mutex lock_;
    std::condition_variable moved_;
    double nowMs_ = 0.0;
    int members_ = 0;
    int waiting_ = 0;
    std::multiset<double> deadlines_;
};

} // namespace vorlo::station
