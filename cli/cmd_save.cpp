#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "common/translate.h"
#include "settings/settings_file.h"

#include <ostream>

namespace vorlo::cli {

int RunSave(CliContext& ctx, const CommandArgs& args)
{
    const std::string& path = args.file;
    const std::string legend = args.legendGiven ? args.legend : Tr("Ausgelesene Werte Nr.") + "1";
    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "save");
    if (!state) return kExitDeviceFailure;
    // What "Speichern" writes after "Auslesen": the block as the controls hold it.
    const SettingsFileContent content{NormalizeSettings(state->record.settings), legend};
    const SettingsFileResult r = SaveSettingsFile(path, content);
    if (!r.ok) return ctx.Fail(ErrorCode::IoError, r.error);
    if (!r.warning.empty()) ctx.err() << "vorlo save: " << r.warning << "\n";
    ctx.log().Line(Format(Tr("Einstellungen gespeichert: %s").c_str(), path.c_str()));
    return kExitOk;
}

} // namespace vorlo::cli
