#include "cli/cli_context.h"
#include "cli/settings_file_refusal.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "settings/settings_block.h"
#include "settings/settings_file.h"
#include "settings/settings_text.h"

#include <ostream>

namespace vorlo::cli {

namespace {

// Only what send and diff accept is shown or normalized: an empty or
// binary file must not turn into a valid-looking file of zeros.
bool Load(CliContext& ctx, const std::string& path, SettingsFileContent& content)
{
    const CheckedSettingsFile file = LoadCheckedSettingsFile(path);
    if (!file.ok) {
        RefuseSettingsFile(ctx, file);
        return false;
    }
    SaySettingsFileWarnings(ctx, file);
    content = file.content;
    return true;
}

int Show(CliContext& ctx, const std::string& path, bool json)
{
    SettingsFileContent content;
    if (!Load(ctx, path, content)) return kExitDeviceFailure;
    if (json) {
        ctx.SetResult(SettingsJson(content));
        return kExitOk;
    }
    ctx.out() << "Bytes: " << SettingsBytesText(content.block) << "\n";
    const auto description = DescribeSettings(content.block, LocaleDecimalSeparator());
    for (const std::string& line : SettingsDescriptionLines(description, &content.legend))
        ctx.out() << line << "\n";
    return kExitOk;
}

int Normalize(CliContext& ctx, const std::string& in, const std::string& out)
{
    // What a user gets with Laden then Speichern: the controls bound the
    // values, the legend goes through unchanged.
    SettingsFileContent content;
    if (!Load(ctx, in, content)) return kExitDeviceFailure;
    content.block = NormalizeSettings(content.block);
    const SettingsFileResult r = SaveSettingsFile(out, content);
    if (!r.ok) return ctx.Fail(ErrorCode::IoError, r.error);
    return kExitOk;
}

} // namespace

int RunSettings(CliContext& ctx, const CommandArgs& args)
{
    if (args.action == "normalize") return Normalize(ctx, args.file, args.outFile);
    return Show(ctx, args.file, ctx.Json());
}

} // namespace vorlo::cli
