#include "history/store_location.h"

#include "common/environment.h"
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

std::string DefaultHistoryFile()
{
    std::filesystem::path base;
#ifdef _WIN32
    // Local, not roaming: a roaming folder is often a network share, where
    // SQLite's WAL does not work.
    base = EnvironmentValue("LOCALAPPDATA");
    if (base.empty()) base = EnvironmentValue("APPDATA");
    if (base.empty()) base = EnvironmentValue("USERPROFILE");
#else
    base = EnvironmentValue("XDG_DATA_HOME");
    if (base.empty() || base.is_relative()) {
        std::string home = EnvironmentValue("HOME");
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
    return EnvironmentValue("COMPUTERNAME");
#else
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) return name;
    return "";
#endif
}

std::string LookUpUserName()
{
#ifdef _WIN32
    return EnvironmentValue("USERNAME");
#else
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return EnvironmentValue("USER");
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
    const std::string named = EnvironmentValue(kOperatorEnvVariable);
    return named.empty() ? UserName() : named;
}

} // namespace vorlo::history
