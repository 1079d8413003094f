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

double SharedVirtualClock::NowMs() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return nowMs_;
}

void SharedVirtualClock::AdvanceIfAllWait()
{
    if (waiting_ < members_ || deadlines_.empty()) return;
    const double next = *deadlines_.begin();
    if (next > nowMs_) nowMs_ = next;
    moved_.notify_all();
}

void SharedVirtualClock::SleepUntilMs(double ms)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (ms <= nowMs_) return;
    const auto mine = deadlines_.insert(ms);
    ++waiting_;
    AdvanceIfAllWait();
    moved_.wait(guard, [&] { return nowMs_ >= ms; });
    --waiting_;
    deadlines_.erase(mine);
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
