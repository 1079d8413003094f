#include "cli/device_read.h"

namespace vorlo::cli {

ReadAllResult ReadAllReported(LinkEnv& env, FtHandle handle)
{
    ReadAllResult r = ReadAllExchange(env, handle, false);
    if (!r.ok) LogReadAllFailure(env.log);
    return r;
}

std::optional<DeviceState> ConnectAndRead(DeviceSession& session)
{
    if (!session.ok()) return std::nullopt;
    const auto identity = ConnectDevice(session.env(), session.handle(), false);
    if (!identity) return std::nullopt;
    DeviceState s;
    s.identity = *identity;
    s.read = ReadAllReported(session.env(), session.handle());
    if (!s.read.ok) return std::nullopt;
    s.record = DecodeStatusRecord(s.read.raw.data());
    return s;
}

} // namespace vorlo::cli
