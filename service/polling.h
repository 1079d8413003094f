#pragma once

#include "common/clock.h"

#include <atomic>
#include <functional>

namespace vorlo {

constexpr double kPollIntervalMs = 400.0;

// Ticks every intervalMs, start to start, like a window timer: tick k is due
// intervalMs after tick k-1 was due; a tick that falls due while the previous
// one still runs comes as soon as that one ends, and missed ones are not made
// up. The first tick is due one interval after the call. Ends when onTick
// returns false or stop becomes true (checked before every wait and tick).
// Returns the number of ticks run.
int PollTicks(Clock& clock, double intervalMs, const std::function<bool(int tick)>& onTick,
              const std::atomic<bool>* stop = nullptr);

} // namespace vorlo
