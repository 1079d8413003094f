/*
 * Compares a settings file with the settings read from the device and reports where they differ.
 * The file is loaded and checked first, so a refused file ends the command before a device session
 * is opened. Both sides then become lists of raw fields, which one loop compares. Differences end
 * in an exit status of their own, so a script can tell them from a failed read.
 */
#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/settings_fields.h"
#include "cli/settings_file_refusal.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "settings/settings_file.h"

#include <ostream>

namespace vorlo::cli {

namespace {

// A field's value as read shows it: levels in %, times with their unit.
std::string Shown(const char* key, const SettingsBlock& block, const std::string& separator)
{
    const EditorValues v = DecodeSettings(block);
    const std::string k = key;
    if (k == "On") return LevelText(v.on, separator);
    if (k == "Off") return LevelText(v.off, separator);
    if (k == "DynTime") return DynamischText(v.dynamisch);
    if (k == "FlashTime") return BlinkText(v.blink);
    // Keys without a text form of their own show the raw number; one that the block does not list
    // gives "?".
    for (const auto& f : BlockFields(block))
        if (k == f.key) return std::to_string(f.value);
    return "?";
}

// The unit of a field's raw value in the file and on the device.
const char* RawUnit(const std::string& key)
{
    // The JSON result carries raw numbers, so the unit is needed to read them: an "On" of 100 in
    // steps of 0.5% means 50 %.
    if (key == "On" || key == "Off") return "0.5%";
    if (key == "DynTime" || key == "FlashTime") return "ms";
    return "";
}

} // namespace

int RunDiff(CliContext& ctx, const CommandArgs& args)
{
    const CheckedSettingsFile checked = LoadCheckedSettingsFile(args.file);
    if (!checked.ok) return RefuseSettingsFile(ctx, checked);
    SaySettingsFileWarnings(ctx, checked);
    const SettingsFileContent& file = checked.content;
    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "diff");
    if (!state) return kExitDeviceFailure;

    // A send would write the file's values as the editor bounds them.
    const SettingsBlock wantedBlock = NormalizeSettings(file.block);
    // The device's side stays as read: a value outside the editor's bounds counts as a difference
    // even if the file holds the same number.
    const SettingsBlock& presentBlock = state->record.settings;
    const auto wanted = BlockFields(wantedBlock);
    const auto present = BlockFields(presentBlock);
    const std::string separator = LocaleDecimalSeparator();
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    int changes = 0;
    // Entries are paired by index, not by key, so BlockFields must list the same keys in the same
    // order for both blocks.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const bool differs = wanted[i].value != present[i].value;
        fields.push_back({{"key", wanted[i].key},
                          {"device", present[i].value},
                          {"file", wanted[i].value},
                          {"unit", RawUnit(wanted[i].key)},
                          {"differs", differs}});
        if (!differs) continue;
        ++changes;
        if (!ctx.Json())
            ctx.out() << wanted[i].key << ": " << Tr("Gerät") << " " << Shown(wanted[i].key, presentBlock, separator)
                      << " -> " << Tr("Datei") << " " << Shown(wanted[i].key, wantedBlock, separator) << "\n";
    }
    if (changes == 0 && !ctx.Json()) ctx.out() << Tr("Keine Unterschiede.") << "\n";
    // Set before the early return, so a run without differences also delivers the full field list.
    ctx.SetResult({{"differences", changes}, {"fields", fields}});
    if (changes == 0) return kExitOk;
    ctx.NoteFailure(ErrorCode::Differences,
                    Format(Tr("Gerät und Datei unterscheiden sich in %d Feld(ern)").c_str(), changes));
    return kExitDifferences;
}

} // namespace vorlo::cli
