/*
 * Finds the history setting, and whether a history is required, outside the window, and opens a
 * recorder on a setting. A non-empty environment variable wins over the stored preference; an
 * empty one counts as unset. Preferences come straight from the registry on Windows and from an
 * INI file elsewhere, where UnescapedIniValue turns the stored form into UTF-8. OpenRecorder hands
 * failures back as text.
 */
#include "frontend/history_setting.h"

#include "common/environment.h"
#include "common/text.h"
#include "history/store_location.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#endif

namespace vorlo::frontend {

ChosenSetting ChooseSettingOutsideWindow()
{
    const std::string env = EnvironmentValue(kHistoryEnvVariable);
    if (!env.empty()) return {env, kHistoryEnvVariable};
    std::string where;
    const std::string preference = WindowPreference(kHistoryPreferenceKey, &where);
    if (!preference.empty()) return {preference, std::string(kHistoryPreferenceKey) + " (" + where + ")"};
    return {};
}

#ifndef _WIN32
namespace {

// QSettings' INI form of a string: quoted when it has to be, with \\, \",
// \t, \n, \r and \xHHHH (a UTF-16 unit) escaped.
std::string UnescapedIniValue(std::string v)
{
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r' || v.back() == '\t')) v.pop_back();
    std::size_t start = v.find_first_not_of(" \t");
    v = start == std::string::npos ? std::string() : v.substr(start);
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') {
            // Quotes are dropped wherever they stand, and escapes are decoded outside them as well
            // as inside.
            quoted = !quoted;
            continue;
        }
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const char e = v[++i];
        if (e == 'x') {
            std::size_t used = 0;
            unsigned code = 0;
            // Stops after four digits or at the first character that is no hex digit: \xe4r gives
            // 0xE4, then a plain r.
            while (used < 4 && i + 1 < v.size() && std::isxdigit(static_cast<unsigned char>(v[i + 1]))) {
                code = code * 16 + static_cast<unsigned>(std::stoi(std::string(1, v[++i]), nullptr, 16));
                ++used;
            }
            // Writes the code as UTF-8. 0xE4 takes the two-byte branch: 0xC0 | 3 is 0xC3 and 0x80
            // | 0x24 is 0xA4.
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            // A character without a special meaning stands for itself, which covers the escaped
            // quote and the escaped backslash.
            out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        }
    }
    (void)quoted;
    return out;
}

} // namespace
#endif

// Ignores ASCII case, so "TRUE" is a yes, and takes the German "ja" too. Text outside the list,
// the empty string included, is a no.
bool IsYes(const std::string& text)
{
    const std::string t = AsciiLower(text);
    return t == "1" || t == "true" || t == "yes" || t == "on" || t == "ja";
}

bool RequiredOutsideWindow()
{
    const std::string env = EnvironmentValue(kRequiredEnvVariable);
    // A non-empty variable decides alone: "0" here overrules a preference that says yes.
    if (!env.empty()) return IsYes(env);
    return IsYes(WindowPreference(kRequiredPreferenceKey, nullptr));
}

std::string WindowPreference(const char* name, std::string* where)
{
#ifdef _WIN32
    const wchar_t* key = L"Software\\Halvenor\\Vorlo5";
    // Filled before the lookup, so it names the key even when the value turns out to be missing.
    if (where) *where = "HKEY_CURRENT_USER\\Software\\Halvenor\\Vorlo5";
    const std::string narrow = name;
    // Widens byte by byte, which is right for ASCII names only; both preference keys are ASCII.
    const std::wstring valueName(narrow.begin(), narrow.end());
    DWORD size = 0;
    // The first call only asks for the size, in bytes and with the terminator. A missing value or
    // one of another type than REG_SZ ends here as empty.
    if (RegGetValueW(HKEY_CURRENT_USER, key, valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, valueName.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    // The buffer still holds the terminator; cutting at the first NUL keeps it out of the UTF-8
    // text.
    value.resize(wcsnlen(value.c_str(), value.size()));
    // The length is given explicitly, so n counts no terminator. An empty value yields 0 and so an
    // empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
#else
    std::filesystem::path base = EnvironmentValue("XDG_CONFIG_HOME");
    if (base.empty() || base.is_relative()) base = std::filesystem::path(EnvironmentValue("HOME")) / ".config";
    const auto file = base / "Halvenor" / "Vorlo5.conf";
    if (where) *where = file.string();
    // A file that cannot be opened makes the loop below end at once, and the preference counts as
    // not set.
    std::ifstream in(file);
    // Keys before the first section header count as General.
    std::string section = "General";
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // For "[General]" the bracket is at 8, so 7 characters from position 1 are taken.
            // Without a closing bracket the rest of the line is the name.
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
            continue;
        }
        if (section != "General") continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (key == name) return UnescapedIniValue(line.substr(eq + 1));
    }
    return {};
#endif
}

std::string ChooseSetting(const std::string& commandLine, const std::string& preference)
{
    if (!commandLine.empty()) return commandLine;
    const std::string env = EnvironmentValue(kHistoryEnvVariable);
    if (!env.empty()) return env;
    return preference;
}

OpenedRecorder OpenRecorder(const std::string& setting, std::function<void(const std::string&)> warn)
{
    OpenedRecorder opened;
    const auto location = history::ParseStoreLocation(setting, opened.settingError);
    // "Off" and a faulty setting both leave without a recorder; only settingError tells them
    // apart.
    if (!opened.settingError.empty() || location.kind == history::StoreLocation::Kind::Off) return opened;
    try {
        opened.recorder = std::make_unique<history::Recorder>(location, history::DefaultHistoryFile(), std::move(warn));
    } catch (const std::exception& e) {
        // The recorder is still null here, so callers have to test it before use.
        opened.openError = e.what();
    }
    return opened;
}

} // namespace vorlo::frontend
