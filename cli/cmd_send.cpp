#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/settings_fields.h"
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
    SettingsFileContent file;
    const SettingsFileResult loaded = LoadSettingsFile(path, file);
    if (!loaded.ok) {
        ctx.err() << "vorlo send: " << loaded.error << "\n";
        return kExitDeviceFailure;
    }
    // Loaded values reach the device only as the editor bounds them.
    const SettingsBlock block = NormalizeSettings(file.block);
    if (!yes && !Confirmed(ctx)) {
        ctx.err() << "vorlo send: " << Tr("abgebrochen, nichts übertragen") << "\n";
        return kExitDeviceFailure;
    }

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "send")) return kExitDeviceFailure;
    LinkEnv& env = session.env();
    ReadAllResult back;
    const SendSettingsResult sent = SendSettings(env, session.handle(), block, {}, [&] {
        back = ReadAllReported(env, session.handle());
        return back;
    });
    for (int a : sent.mismatches)
        ctx.err() << Format(Tr("Adresse %d (%s): gesendet %d, im Gerät %d").c_str(), a, KeyOfAddress(a),
                            block[static_cast<std::size_t>(a)], back.raw[static_cast<std::size_t>(a)])
                  << "\n";
    return sent.ok() ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
