#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/interrupt.h"
#include "cli/settings_fields.h"
#include "cli/settings_file_refusal.h"
#include "common/translate.h"
#include "settings/send_settings.h"
#include "settings/settings_file.h"

#include <iostream>
#include <string>

namespace vorlo::cli {

namespace {

bool Confirmed(CliContext& ctx)
{
    return ctx.Confirm(Tr("ACHTUNG:\nSollen alle Einstellungen übertragen werden ?\n"));
}

// What a device holds after a send stopped before its check.
std::string InterruptedSendHint(int framesSent, int frames, const std::string& path)
{
    if (framesSent == 0)
        return Format(Tr("nichts übertragen, das Gerät hat seine bisherigen Einstellungen; vorlo send %s erneut "
                         "ausführen").c_str(),
                      path.c_str());
    if (framesSent < frames)
        return Format(Tr("%d von %d Bytes übertragen, das Gerät hat teils neue, teils alte Einstellungen; vorlo send %s "
                         "erneut ausführen").c_str(),
                      framesSent, frames, path.c_str());
    return Format(Tr("alle %d Bytes übertragen, aber nicht geprüft; vorlo diff %s vergleicht sie").c_str(), frames,
                  path.c_str());
}

} // namespace

int RunSend(CliContext& ctx, const CommandArgs& args)
{
    const std::string& path = args.file;
    const bool yes = args.yes;
    const CheckedSettingsFile file = LoadCheckedSettingsFile(path);
    if (!file.ok) return RefuseSettingsFile(ctx, file, Tr("nichts übertragen: "));
    SaySettingsFileWarnings(ctx, file);
    // Loaded values reach the device only as the editor bounds them.
    const SettingsBlock block = NormalizeSettings(file.content.block);
    if (!yes && !Confirmed(ctx)) return ctx.Fail(ErrorCode::Failed, Tr("abgebrochen, nichts übertragen"));

    // Until the first frame goes out the device keeps what it had.
    ctx.SetInterruptHint(Tr("nichts übertragen, das Gerät hat seine bisherigen Einstellungen; ein verbundenes Gerät "
                            "bleibt im Befehlsmodus, vorlo disconnect startet es im Betriebsmodus"));
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "send")) return kExitDeviceFailure;
    LinkEnv& env = session.env();
    ReadAllResult back;
    const SendSettingsResult sent = SendSettings(env, session.handle(), block, {}, [&] {
        // Stopped, nothing more goes out, and so nothing can be checked.
        if (!Interrupted()) back = ReadAllReported(env, session.handle());
        return back;
    });
    // Once checked, the result says what the device holds, whenever Ctrl-C
    // comes; before, the count of frames that went out does.
    if (sent.verified) ctx.InterruptEndsNormally();
    else if (Interrupted())
        ctx.SetInterruptHint(InterruptedSendHint(sent.framesSent, static_cast<int>(block.size()), path));
    else if (!back.ok)
        NoteReadAllFailure(ctx, back);
    if (!sent.mismatches.empty())
        ctx.NoteFailure(ErrorCode::VerificationFailed,
                        sent.mismatches.size() == 1
                            ? Tr("1 Byte nicht übernommen")
                            : Format(Tr("%d Bytes nicht übernommen").c_str(), static_cast<int>(sent.mismatches.size())));
    for (int a : sent.mismatches)
        ctx.err() << Format(Tr("Adresse %d (%s): gesendet %d, im Gerät %d").c_str(), a, KeyOfAddress(a),
                            block[static_cast<std::size_t>(a)], back.raw[static_cast<std::size_t>(a)])
                  << "\n";
    return sent.ok() ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
