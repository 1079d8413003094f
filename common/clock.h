#pragma once

#include <memory>

namespace vorlo {

// Every fixed pause and every read time-out goes through a Clock, so the same
// code runs against the wall clock in the product and against virtual time in
// tests (where a 1500 ms time-out costs nothing but still shows in the trace).
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since this clock was created.
    virtual double NowMs() const = 0;
    // Blocks until NowMs() >= ms (returns at once if that time has passed).
    virtual void SleepUntilMs(double ms) = 0;
    void SleepMs(double ms) { SleepUntilMs(NowMs() + ms); }
};

class RealClock final : public Clock {
public:
    RealClock();
    double NowMs() const override;
    void SleepUntilMs(double ms) override;

private:
    long long startNs_;
};

// Time moves only when somebody sleeps.
class VirtualClock final : public Clock {
public:
    double NowMs() const override { return nowMs_; }
    void SleepUntilMs(double ms) override
    {
        if (ms > nowMs_) nowMs_ = ms;
    }

private:
    double nowMs_ = 0.0;
};

std::unique_ptr<Clock> MakeClock(bool virtualTime);

} // namespace vorlo
