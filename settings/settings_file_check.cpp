#include "settings/settings_file_check.h"

#include "common/file_path.h"
#include "common/text.h"
#include "common/translate.h"
#include "settings/ini_document.h"
#include "settings/settings_block.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>

namespace vorlo {

namespace {

// Both ends are allowed values. The table's order is also the order in which problems are
// reported.
struct KeyRange {
    const char* key;
    long long minimum;
    long long maximum;
};

// What the editor's controls hold unchanged (a file value is a byte, or for
// DynTime and FlashTime a time in ms that the editor keeps in steps of 10).
constexpr std::array<KeyRange, 15> kRanges{{
    {"Output", 0, 255},
    {"On", range::kOnMin, range::kOnMax},
    {"Off", range::kOffMin, range::kOffMax},
    {"DynTime", range::kDynamischMin * 10, range::kDynamischMax * 10},
    {"LED1Logic", 0, 255},
    {"LED2Logic", 0, 255},
    {"LED3Logic", 0, 255},
    {"Vibration", 0, 1},
    {"LED1Bright", range::kBrightMin, range::kBrightMax},
    {"LED2Bright", range::kBrightMin, range::kBrightMax},
    {"LED3Bright", range::kBrightMin, range::kBrightMax},
    {"FlashTime", range::kBlinkMin * 10, range::kBlinkMax * 10},
    {"LG1", 0, 127},
    {"LG2", 0, 127},
    {"Reaction", 0, range::kReactionLast},
}};

// The value is already trimmed and unquoted; line counts from 1 and is used only in messages.
struct Entry {
    std::string value;
    int line = 0;
};

// The keys and values need only ASCII: UTF-16 is narrowed, other characters
// become '?'.
std::string AsciiText(const std::string& bytes)
{
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        std::string text;
        // A line feed unit (0A 00) stays a line feed, so line numbers hold, and a zero unit stays
        // a zero byte that BinaryLine then reports. An odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += bytes[i + 1] == '\0' ? bytes[i] : '?';
        return text;
    }
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    return bytes;
}

// The first line holding a byte no text file has, or 0.
int BinaryLine(const std::string& text)
{
    int line = 1;
    for (char ch : text) {
        // As a signed char, a byte such as 0xFC would be negative and count as a control
        // character.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') ++line;
        else if (c < 0x20 && c != '\t' && c != '\r' && c != 0x1A) return line;
    }
    return 0;
}

} // namespace

std::vector<std::string> CheckSettingsText(const std::string& path, std::string_view fileBytes)
{
    std::vector<std::string> problems;
    const std::string quoted = "\"" + path + "\"";
    const std::string text = AsciiText(std::string(fileBytes));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        problems.push_back(Format(Tr("%s ist leer.").c_str(), quoted.c_str()));
        return problems;
    }
    if (const int line = BinaryLine(text); line > 0) {
        problems.push_back(Format(Tr("%s, Zeile %d: keine Textdatei (Steuerzeichen)").c_str(), quoted.c_str(), line));
        return problems;
    }

    // As the profile functions read it: the first [settings] section, the
    // first line of each key, names without regard to case.
    std::map<std::string, Entry> entries;
    bool inSection = false, sectionSeen = false;
    using Kind = IniDocument::LineView::Kind;
    const IniDocument document = IniDocument::Parse(text);
    for (const auto& line : document.View()) {
        if (line.kind == Kind::Section) {
            const bool settings = IniNamesEqual(line.name, "settings");
            if (inSection && !settings) break;
            inSection = settings;
            sectionSeen = sectionSeen || settings;
            continue;
        }
        if (!inSection || line.kind != Kind::Entry) continue;
        const std::string key = AsciiLower(line.name);
        if (entries.count(key) == 0) entries[key] = Entry{line.value, line.number};
    }
    if (!sectionSeen) {
        problems.push_back(Format(Tr("%s enthält keinen Abschnitt [settings].").c_str(), quoted.c_str()));
        return problems;
    }

    std::map<std::string, long long> values;
    for (const KeyRange& k : kRanges) {
        const auto found = entries.find(AsciiLower(k.key));
        if (found == entries.end()) {
            problems.push_back(Format(Tr("%s: %s fehlt im Abschnitt [settings] (erlaubt: %lld bis %lld)").c_str(),
                                      quoted.c_str(), k.key, k.minimum, k.maximum));
            continue;
        }
        const Entry& e = found->second;
        const std::optional<long long> v = ParseIniInteger(e.value);
        if (!v) {
            problems.push_back(Format(Tr("%s, Zeile %d: %s=%s ist keine Zahl (erlaubt: %lld bis %lld)").c_str(),
                                      quoted.c_str(), e.line, k.key, e.value.c_str(), k.minimum, k.maximum));
            continue;
        }
        if (*v < k.minimum || *v > k.maximum) {
            problems.push_back(Format(Tr("%s, Zeile %d: %s=%s liegt außerhalb von %lld bis %lld").c_str(),
                                      quoted.c_str(), e.line, k.key, e.value.c_str(), k.minimum, k.maximum));
            continue;
        }
        if (std::string(k.key) == "Output" && output::Function(static_cast<std::uint8_t>(*v)) > range::kFunctionLast) {
            problems.push_back(
                Format(Tr("%s, Zeile %d: Output=%s wählt die Funktion 3 (Bits 0-1 erlauben 0 bis 2)").c_str(),
                       quoted.c_str(), e.line, e.value.c_str()));
            continue;
        }
        values[k.key] = *v;
    }
    // The editor keeps the switch-on level at least 1 % under the switch-off level.
    if (values.count("On") != 0 && values.count("Off") != 0 && values["On"] > values["Off"] - 2) {
        const Entry& e = entries[AsciiLower("On")];
        problems.push_back(Format(Tr("%s, Zeile %d: On=%lld liegt über Off-2 (erlaubt: %d bis %lld)").c_str(),
                                  quoted.c_str(), e.line, values["On"], range::kOnMin, values["Off"] - 2));
    }
    return problems;
}

CheckedSettingsFile LoadCheckedSettingsFile(const std::string& path)
{
    CheckedSettingsFile r;
    std::string bytes;
    const SettingsFileResult read = ReadSettingsFileBytes(path, bytes);
    if (!read.ok) {
        r.unreadable = read.unreadable;
        r.problems.push_back(read.error);
        return r;
    }
    r.problems = CheckSettingsText(path, bytes);
    if (!r.problems.empty()) return r;
    const SettingsTextRead text = ReadSettingsText(bytes);
    r.content = text.content;
    r.warnings = text.RepeatedKeyWarnings(path);
    r.ok = true;
    return r;
}

} // namespace vorlo
