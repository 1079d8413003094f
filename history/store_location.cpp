/*
 * Decides where the history goes and which station, user and operator its records name. A setting
 * is chosen from the command line, the environment or the window's preference, then
 * ParseStoreLocation turns it into a kind and a target, with an empty setting ending at
 * DefaultHistoryFile. The preference is read straight from where QSettings keeps it, the registry
 * on Windows and an INI file elsewhere. An empty value counts as not set, which is what lets one
 * source fall through to the next.
 */
#include "history/store_location.h"

#include "common/translate.h"

#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace vorlo::history {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

// A non-empty error is the failure signal. The location returned with it still has the kind
// Sqlite, with an empty target after an unknown scheme, so callers must check error before
// opening.
StoreLocation ParseStoreLocation(const std::string& setting, std::string& error)
{
    error.clear();
    StoreLocation l;
    if (setting == "off") {
        l.kind = StoreLocation::Kind::Off;
    } else if (StartsWith(setting, "postgresql://") || StartsWith(setting, "postgres://")) {
        l.kind = StoreLocation::Kind::Postgres;
        l.target = setting;
    } else if (StartsWith(setting, "sqlite://")) {
        l.target = setting.substr(9);
    } else if (StartsWith(setting, "sqlite:")) {
        l.target = setting.substr(7);
    } else if (setting.find("://") != std::string::npos) {
        error = Format(Tr("erwartet off, eine Datei oder postgresql://..., erhalten \"%s\"").c_str(),
                       RedactedSetting(setting).c_str());
        return l;
    } else {
        l.target = setting;
    }
    if (l.kind == StoreLocation::Kind::Sqlite) {
        if (l.target.empty()) {
            l.target = DefaultHistoryFile();
        } else {
            // A bare file name has an empty parent and means the current folder, so it is not
            // checked. With ec, a folder that cannot be examined counts as missing instead of
            // throwing.
            const auto folder = std::filesystem::path(l.target).parent_path();
            std::error_code ec;
            if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
                error = Format(Tr("der Ordner \"%s\" für den Verlauf fehlt (er wird nicht angelegt)").c_str(),
                               folder.string().c_str());
        }
    }
    return l;
}

std::string RedactedSetting(const std::string& setting)
{
    const auto scheme = setting.find("://");
    if (scheme == std::string::npos) return setting;
    std::string rest = setting.substr(scheme + 3);
    const auto end = rest.find_first_of("/?#");
    const auto at = rest.substr(0, end).rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    const auto query = rest.find_first_of("?#");
    if (query != std::string::npos) rest = rest.substr(0, query);
    return setting.substr(0, scheme + 3) + rest;
}

ChosenSetting ChooseSettingOutsideWindow()
{
    const std::string env = Env(kHistoryEnvVariable);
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
    // Blanks are trimmed while the quotes are still there, so those inside quotes survive.
    std::size_t start = v.find_first_not_of(" \t");
    v = start == std::string::npos ? std::string() : v.substr(start);
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c != '\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const char e = v[++i];
        if (e == 'x') {
            std::size_t used = 0;
            unsigned code = 0;
            while (used < 4 && i + 1 < v.size() && std::isxdigit(static_cast<unsigned char>(v[i + 1]))) {
                code = code * 16 + static_cast<unsigned>(std::stoi(std::string(1, v[++i]), nullptr, 16));
                ++used;
            }
            // The code is written as UTF-8 in one, two or three bytes: \xe4 gives C3 A4, \x20ac
            // gives E2 82 AC.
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
            out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        }
    }
    (void)quoted;
    return out;
}

} // namespace
#endif

// Upper and lower case are alike, but nothing is trimmed: " yes" counts as no, as does an empty
// text or an unlisted word.
bool IsYes(const std::string& text)
{
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "1" || t == "true" || t == "yes" || t == "on" || t == "ja";
}

bool RequiredOutsideWindow()
{
    const std::string env = Env(kRequiredEnvVariable);
    // A set variable decides alone: 0 or an unknown word there means no, even when the preference
    // says yes.
    if (!env.empty()) return IsYes(env);
    return IsYes(WindowPreference(kRequiredPreferenceKey, nullptr));
}

std::string WindowPreference(const char* name, std::string* where)
{
#ifdef _WIN32
    const wchar_t* key = L"Software\\Halvenor\\Vorlo5";
    // Filled in before the look-up, so the caller learns the place even when no value is there.
    if (where) *where = "HKEY_CURRENT_USER\\Software\\Halvenor\\Vorlo5";
    const std::string narrow = name;
    const std::wstring valueName(narrow.begin(), narrow.end());
    // The first call asks only for the size in bytes, terminating null included; the second
    // fetches the text.
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, valueName.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    // Cuts the terminating null, which would otherwise end up inside the UTF-8 string.
    value.resize(wcsnlen(value.c_str(), value.size()));
    const int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
#else
    std::filesystem::path base = Env("XDG_CONFIG_HOME");
    // The XDG rules have a relative path ignored, hence the same fallback as for an unset
    // variable.
    if (base.empty() || base.is_relative()) base = std::filesystem::path(Env("HOME")) / ".config";
    const auto file = base / "Halvenor" / "Vorlo5.conf";
    if (where) *where = file.string();
    std::ifstream in(file);
    std::string section = "General";
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // For [General] the closing bracket is at index 8, so seven characters are taken from
            // index 1.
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
    const std::string env = Env(kHistoryEnvVariable);
    if (!env.empty()) return env;
    return preference;
}

std::string DefaultHistoryFile()
{
    std::filesystem::path base;
#ifdef _WIN32
    // Local, not roaming: a roaming folder is often a network share, where
    // SQLite's WAL does not work.
    base = Env("LOCALAPPDATA");
    if (base.empty()) base = Env("APPDATA");
    if (base.empty()) base = Env("USERPROFILE");
#else
    base = Env("XDG_DATA_HOME");
    if (base.empty() || base.is_relative()) {
        // Without HOME, the account's entry in the user database gives the home folder.
        std::string home = Env("HOME");
        if (home.empty())
            if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
        base = std::filesystem::path(home) / ".local" / "share";
    }
#endif
    return (base / "vorlo" / "history.sqlite").string();
}

namespace {

std::string LookUpStationName()
{
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size)) return name;
    return Env("COMPUTERNAME");
#else
    char name[256] = {};
    // One byte less than the zeroed buffer is offered, so a cut-off name still ends in a null.
    if (gethostname(name, sizeof name - 1) == 0) return name;
    return "";
#endif
}

std::string LookUpUserName()
{
#ifdef _WIN32
    return Env("USERNAME");
#else
    // Goes by the effective user, whose rights the program runs with; USER is used only when that
    // account has no entry.
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return Env("USER");
#endif
}

} // namespace

// Looked up once: getpwuid is not safe on the threads of several devices at
// once, and neither name changes while a program runs.
std::string StationName()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait for it.
    static const std::string name = LookUpStationName();
    return name;
}

std::string UserName()
{
    static const std::string name = LookUpUserName();
    return name;
}

std::string OperatorName()
{
    // Read again at every call, unlike the two names above, which are kept.
    const std::string named = Env(kOperatorEnvVariable);
    return named.empty() ? UserName() : named;
}

} // namespace vorlo::history
