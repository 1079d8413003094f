#include "station/station_clock.h"

namespace vorlo::station {

namespace {

class RealStationClock final : public StationClock {
public:
    double NowMs() const override { return real_.NowMs(); }
    void SleepUntilMs(double ms) override { real_.SleepUntilMs(ms); }

private:
    RealClock real_;
};

} // namespace

std::unique_ptr<StationClock> MakeRealStationClock() { return std::make_unique<RealStationClock>(); }

void SharedVirtualClock::AdvanceIfAllWait()
{
    if (waiting_ < members_ || sleepers_.empty()) return;
    const double next = sleepers_.begin()->first;
    if (next > nowMs_.load(std::memory_order_relaxed)) nowMs_.store(next, std::memory_order_release);
    // Counted as running from here on, not from when each gets the lock, so
    // that time cannot move on before every one of them has had its turn.
    while (!sleepers_.empty() && sleepers_.begin()->first <= next) {
        Sleeper* s = sleepers_.begin()->second;
        sleepers_.erase(sleepers_.begin());
        s->due = true;
        --waiting_;
        s->woken.notify_one();
    }
}

void SharedVirtualClock::SleepUntilMs(double ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (ms <= nowMs_.load(std::memory_order_relaxed)) return;
    Sleeper me;
    sleepers_.emplace(ms, &me);
    ++waiting_;
    AdvanceIfAllWait();
    me.woken.wait(guard, [&] { return me.due; });
}

void SharedVirtualClock::Join()
{
    std::lock_guard<std::mutex> guard(lock_);
    ++members_;
}

void SharedVirtualClock::Leave()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (members_ > 0) --members_;
    AdvanceIfAllWait();
}

} // namespace vorlo::station
