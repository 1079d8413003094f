#include "history/store_location.h"

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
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
        error = setting;
        return l;
    } else {
        l.target = setting;
    }
    if (l.kind == StoreLocation::Kind::Sqlite && l.target.empty()) l.target = DefaultHistoryFile();
    return l;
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
    base = Env("APPDATA");
    if (base.empty()) base = Env("USERPROFILE");
#else
    base = Env("XDG_DATA_HOME");
    if (base.empty() || base.is_relative()) {
        std::string home = Env("HOME");
        if (home.empty())
            if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
        base = std::filesystem::path(home) / ".local" / "share";
    }
#endif
    return (base / "vorlo" / "history.sqlite").string();
}

std::string StationName()
{
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size)) return name;
    return Env("COMPUTERNAME");
#else
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) return name;
    return "";
#endif
}

std::string UserName()
{
#ifdef _WIN32
    return Env("USERNAME");
#else
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return Env("USER");
#endif
}

} // namespace vorlo::history
