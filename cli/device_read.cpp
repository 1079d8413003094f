#include "cli/device_read.h"

#include "common/translate.h"
#include "link/link_channel.h"

namespace vorlo::cli {

ReadAllResult ReadAllReported(LinkEnv& env, FtHandle handle)
{
    ReadAllResult r = ReadAllExchange(env, handle, false);
    if (!r.ok) LogReadAllFailure(env.log);
    return r;
}

std::optional<IdentityAnswer> IdentifyReported(DeviceSession& session)
{
    CliContext& ctx = session.context();
    const auto answer = IdentifyDevice(session.env(), session.handle(), false);
    if (!answer) {
        // The identify names a garbled answer (2) apart from a missing or short one (1).
        const bool garbled = ctx.LastLogLine() == Tr("NICHT verbunden(2) !");
        ctx.NoteFailure(garbled ? ErrorCode::WrongAnswer : ErrorCode::NoAnswer);
    }
    return answer;
}

void NoteReadAllFailure(CliContext& ctx, const ReadAllResult& r)
{
    ctx.NoteFailure(r.rawCount < static_cast<int>(kStatusRecordLength) ? ErrorCode::NoAnswer : ErrorCode::WrongAnswer);
}

std::optional<DeviceState> ConnectAndRead(DeviceSession& session, const char* command)
{
    if (!session.ok()) return std::nullopt;
    // Unlike the window, a command that could not power the device up says so
    // instead of waiting for a reply that cannot come.
    const LineSequenceResult lines = CommandModePowerUp(session.env(), session.handle());
    if (!LinesMoved(session.context(), command, lines, true)) return std::nullopt;
    const auto identity = IdentifyReported(session);
    if (!identity) return std::nullopt;
    LinkPause(session.env(), session.handle(), 250);
    DeviceState s;
    s.identity = *identity;
    s.read = ReadAllReported(session.env(), session.handle());
    if (!s.read.ok) {
        NoteReadAllFailure(session.context(), s.read);
        return std::nullopt;
    }
    s.record = DecodeStatusRecord(s.read.raw.data());
    return s;
}

} // namespace vorlo::cli
