#include "cli/cli_context.h"
#include "cli/device_read.h"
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

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "send")) return kExitDeviceFailure;
    ctx.SetInterruptHint(Format(Tr("die Einstellungen sind vielleicht nur zum Teil übertragen; vorlo send %s erneut "
                                   "ausführen").c_str(),
                                path.c_str()));
    LinkEnv& env = session.env();
    ReadAllResult back;
    const SendSettingsResult sent = SendSettings(env, session.handle(), block, {}, [&] {
        back = ReadAllReported(env, session.handle());
        return back;
    });
    if (!back.ok) NoteReadAllFailure(ctx, back);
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
