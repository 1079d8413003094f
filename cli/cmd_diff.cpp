#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/settings_fields.h"
#include "common/translate.h"
#include "settings/settings_file.h"

#include <ostream>

namespace vorlo::cli {

int RunDiff(CliContext& ctx, const CommandArgs& args)
{
    SettingsFileContent file;
    const SettingsFileResult loaded = LoadSettingsFile(args.file, file);
    if (!loaded.ok) {
        ctx.err() << "vorlo diff: " << loaded.error << "\n";
        return kExitDeviceFailure;
    }
    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "diff");
    if (!state) return kExitDeviceFailure;

    // A send would write the file's values as the editor bounds them.
    const auto wanted = BlockFields(NormalizeSettings(file.block));
    const auto present = BlockFields(state->record.settings);
    int changes = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i].value == present[i].value) continue;
        ++changes;
        ctx.out() << wanted[i].key << ": " << Tr("Gerät") << " " << present[i].value << " -> " << Tr("Datei")
                  << " " << wanted[i].value << "\n";
    }
    if (changes == 0) ctx.out() << Tr("Keine Unterschiede.") << "\n";
    return kExitOk;
}

} // namespace vorlo::cli
