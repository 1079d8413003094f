#include "cli/device_read.h"

#include "link/link_channel.h"

namespace vorlo::cli {

ReadAllResult ReadAllReported(LinkEnv& env, FtHandle handle)
{
    ReadAllResult r = ReadAllExchange(env, handle, false);
    if (!r.ok) LogReadAllFailure(env.log);
    return r;
}

std::optional<DeviceState> ConnectAndRead(DeviceSession& session, const char* command)
{
    if (!session.ok()) return std::nullopt;
    // Unlike the window, a command that could not power the device up says so
    // instead of waiting for a reply that cannot come.
    const LineSequenceResult lines = CommandModePowerUp(session.env(), session.handle());
    if (!LinesMoved(session.context(), command, lines, true)) return std::nullopt;
    const auto identity = IdentifyDevice(session.env(), session.handle(), false);
    if (!identity) return std::nullopt;
    LinkPause(session.env(), session.handle(), 250);
    DeviceState s;
    s.identity = *identity;
    s.read = ReadAllReported(session.env(), session.handle());
    if (!s.read.ok) return std::nullopt;
    s.record = DecodeStatusRecord(s.read.raw.data());
    return s;
}

} // namespace vorlo::cli
