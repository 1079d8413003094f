/*
 * Implements the steady-clock time source and picks between real and virtual time.
 */
#include "common/clock.h"

#include <chrono>
#include <thread>

namespace vorlo {

namespace {
long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

RealClock::RealClock() : startNs_(SteadyNs()) {}

double RealClock::NowMs() const { return static_cast<double>(SteadyNs() - startNs_) / 1e6; }

void RealClock::SleepUntilMs(double ms)
{
    // Counts from the same start as NowMs: 1.5 ms becomes startNs_ plus 1500000 ns. The deadline
    // is absolute, so a time already past returns at once.
    const auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(startNs_ + static_cast<long long>(ms * 1e6)));
    std::this_thread::sleep_until(deadline);
}

std::unique_ptr<Clock> MakeClock(bool virtualTime)
{
    if (virtualTime) return std::make_unique<VirtualClock>();
    return std::make_unique<RealClock>();
}

} // namespace vorlo
