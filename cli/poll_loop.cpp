#include "cli/poll_loop.h"

#include "cli/device_read.h"
#include "service/polling.h"

#include <atomic>
#include <csignal>

namespace vorlo::cli {

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

// Ctrl-C ends the polling instead of the process, so the link is closed and
// the last lines are complete.
class InterruptScope {
public:
    InterruptScope()
    {
        gInterrupted.store(false);
        previous_ = std::signal(SIGINT, OnInterrupt);
    }
    ~InterruptScope() { std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

} // namespace

PollOutcome PollDevice(DeviceSession& session, const std::function<bool(int, const ReadAllResult&)>& onTick)
{
    InterruptScope scope;
    PollOutcome out;
    LinkEnv& env = session.env();
    out.ticks = PollTicks(
        env.clock, kPollIntervalMs,
        [&](int tick) {
            const ReadAllResult r = ReadAllReported(env, session.handle());
            if (!r.ok) {
                out.readFailed = true;
                // The tick still belongs to the test that may be watching.
                onTick(tick, r);
                return false;
            }
            return onTick(tick, r);
        },
        &gInterrupted);
    out.interrupted = gInterrupted.load();
    return out;
}

} // namespace vorlo::cli
