#include "service/polling.h"

#include <algorithm>

namespace vorlo {

int PollTicks(Clock& clock, double intervalMs, const std::function<bool(int tick)>& onTick,
              const std::atomic<bool>* stop)
{
    const auto stopped = [&] { return stop != nullptr && stop->load(); };
    double due = clock.NowMs() + intervalMs;
    int ticks = 0;
    for (;;) {
        // A stop request must not wait out a whole interval on the real clock.
        while (!stopped() && clock.NowMs() < due) clock.SleepUntilMs(std::min(due, clock.NowMs() + 50.0));
        if (stopped()) return ticks;
        ++ticks;
        if (!onTick(ticks)) return ticks;
        // Ticks are not queued up behind a long one.
        due = std::max(due + intervalMs, clock.NowMs());
    }
}

} // namespace vorlo
