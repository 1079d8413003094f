#include "cli/device_read.h"

#include "cli/interrupt.h"
#include "common/translate.h"
#include "link/link_channel.h"

#include <optional>
#include <string>
#include <vector>

namespace vorlo::cli {

ReadAllResult ReadAllReported(LinkEnv& env, FtHandle handle)
{
    ReadAllResult r = ReadAllExchange(env, handle, false);
    // A read-all cut off by Ctrl-C is no fault of the device.
    if (!r.ok && !Interrupted()) LogReadAllFailure(env.log);
    return r;
}

namespace {

// Lines and clears of the log, held back until it is known whether they
// are to be said.
class HeldLog final : public LogSink {
public:
    void Line(std::string_view text) override { held_.emplace_back(std::string(text)); }
    void Clear() override { held_.emplace_back(std::nullopt); }
    void Replay(LogSink& log) const
    {
        for (const auto& h : held_) h ? log.Line(*h) : log.Clear();
    }

private:
    std::vector<std::optional<std::string>> held_;
};

} // namespace

std::optional<IdentityAnswer> IdentifyReported(DeviceSession& session)
{
    CliContext& ctx = session.context();
    LinkEnv& env = session.env();
    HeldLog held;
    LinkEnv heldEnv{env.driver, env.clock, held, env.trace, env.setWindowEnabled};
    heldEnv.openLimit = env.openLimit;
    const auto answer = IdentifyDevice(heldEnv, session.handle(), false);
    // An answer Ctrl-C cut off is no "NICHT verbunden": the closing line says what happened.
    if (answer || !Interrupted()) held.Replay(env.log);
    if (!answer && Interrupted()) return answer;
    if (!answer) {
        // The identify names a garbled answer (2) apart from a missing or short one (1).
        const bool garbled = ctx.LastLogLine() == Tr("NICHT verbunden(2) !");
        // The log keeps the device's own words; the reason says what to check.
        if (garbled)
            ctx.NoteFailure(ErrorCode::WrongAnswer,
                            Tr("das Gerät gab eine unverständliche Antwort: ist es ein Vorlo-Taster, und sitzt die "
                               "Verbindung zum Adapter fest?"));
        else
            ctx.NoteFailure(ErrorCode::NoAnswer,
                            Tr("keine Antwort vom Gerät: ist es mit dem Adapter verbunden und eingeschaltet, und ist "
                               "es der richtige Adapter (vorlo list)?"));
    }
    return answer;
}

void NoteReadAllFailure(CliContext& ctx, const ReadAllResult& r)
{
    if (r.rawCount < static_cast<int>(kStatusRecordLength))
        ctx.NoteFailure(ErrorCode::NoAnswer,
                        Format(Tr("das Gerät antwortete beim Auslesen nicht vollständig (%d von %d Bytes): ist es "
                                  "noch verbunden und eingeschaltet?").c_str(),
                               r.rawCount, static_cast<int>(kStatusRecordLength)));
    else
        ctx.NoteFailure(ErrorCode::WrongAnswer, Tr("das Gerät antwortete beim Auslesen mit einer falschen Prüfsumme: "
                                                   "sitzt die Verbindung zum Adapter fest?"));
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
