/*
 * Polls one device until onTick declines, a read fails or Ctrl-C arrives. PollTicks sets the pace,
 * and the lambda's return value tells it whether to go on.
 */
#include "cli/poll_loop.h"

#include "cli/device_read.h"
#include "cli/interrupt.h"
#include "service/polling.h"

namespace vorlo::cli {

PollOutcome PollDevice(DeviceSession& session, const std::function<bool(int, const ReadAllResult&)>& onTick)
{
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
                // onTick's answer is ignored here: a failed read ends the polling even if the
                // callback would continue.
                return false;
            }
            return onTick(tick, r);
        },
        &InterruptFlag());
    out.interrupted = Interrupted();
    return out;
}

} // namespace vorlo::cli
