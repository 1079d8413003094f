#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "common/translate.h"
#include "settings/settings_file.h"

#include <ostream>

namespace vorlo::cli {

int RunSave(CliContext& ctx, const std::vector<std::string>& args)
{
    std::string path;
    std::string legend = Tr("Ausgelesene Werte Nr.") + "1";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--legend" && i + 1 < args.size()) legend = args[++i];
        else if (path.empty() && (args[i].empty() || args[i][0] != '-')) path = args[i];
        else {
            ctx.err() << "vorlo save: " << Format(Tr("unerwartetes Argument \"%s\"").c_str(), args[i].c_str())
                      << "\n";
            return kExitUsage;
        }
    }
    if (path.empty()) {
        ctx.err() << "vorlo save: " << Tr("Datei fehlt") << "\n";
        return kExitUsage;
    }
    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "save");
    if (!state) return kExitDeviceFailure;
    // What "Speichern" writes after "Auslesen": the block as the controls hold it.
    const SettingsFileContent content{NormalizeSettings(state->record.settings), legend};
    const SettingsFileResult r = SaveSettingsFile(path, content);
    if (!r.ok) {
        ctx.err() << "vorlo save: " << r.error << "\n";
        return kExitDeviceFailure;
    }
    ctx.log().Line(Format(Tr("Einstellungen gespeichert: %s").c_str(), path.c_str()));
    return kExitOk;
}

} // namespace vorlo::cli
