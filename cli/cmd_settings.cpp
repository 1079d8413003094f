#include "cli/cli_context.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "settings/settings_block.h"
#include "settings/settings_file.h"
#include "settings/settings_text.h"

#include <ostream>

namespace vorlo::cli {

namespace {

void PrintSettingsUsage(std::ostream& out)
{
    out << Tr("Aufruf:") << " vorlo settings show DATEI.ini [--json]\n"
        << "       vorlo settings normalize EIN.ini AUS.ini\n\n"
        << "  show       " << Tr("zeigt die Einstellungen der Datei so, wie das Fenster sie zeigt") << "\n"
        << "  --json     " << Tr("gibt Rohwerte und Bitfelder als ein JSON-Objekt aus") << "\n"
        << "  normalize  "
        << Tr("lädt EIN.ini und speichert, was das Fenster nach Laden und Speichern schreiben würde") << "\n";
}

int UsageError(CliContext& ctx, const std::string& message)
{
    ctx.err() << "vorlo settings: " << message << "\n";
    PrintSettingsUsage(ctx.err());
    return kExitUsage;
}

bool Load(CliContext& ctx, const std::string& path, SettingsFileContent& content)
{
    const SettingsFileResult r = LoadSettingsFile(path, content);
    if (!r.ok) {
        ctx.err() << "vorlo settings: " << r.error << "\n";
        return false;
    }
    if (!r.warning.empty()) ctx.err() << "vorlo settings: " << r.warning << "\n";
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
    if (!r.ok) {
        ctx.err() << "vorlo settings: " << r.error << "\n";
        return kExitDeviceFailure;
    }
    return kExitOk;
}

} // namespace

int RunSettings(CliContext& ctx, const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    const bool json = ctx.Json();
    bool optionsEnded = false; // after "--" a file may start with '-'
    for (const std::string& a : args) {
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            PrintSettingsUsage(ctx.out());
            return kExitOk;
        } else {
            return UsageError(ctx, Format(Tr("unbekannte Option \"%s\"").c_str(), a.c_str()));
        }
    }
    if (positional.empty()) return UsageError(ctx, Tr("show oder normalize fehlt"));

    const std::string& sub = positional[0];
    if (sub == "show") {
        if (positional.size() != 2) return UsageError(ctx, Tr("show erwartet genau eine Datei"));
        return Show(ctx, positional[1], json);
    }
    if (sub == "normalize") {
        if (positional.size() != 3)
            return UsageError(ctx, Tr("normalize erwartet eine Eingabe- und eine Ausgabedatei"));
        return Normalize(ctx, positional[1], positional[2]);
    }
    return UsageError(ctx, Format(Tr("unbekannter Unterbefehl \"%s\"").c_str(), sub.c_str()));
}

} // namespace vorlo::cli
