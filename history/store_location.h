#pragma once

#include <string>

namespace vorlo::history {

// Names the store with one setting, the same everywhere: the --history
// option, the preference key, the environment variable.
constexpr const char* kHistoryEnvVariable = "VORLO_HISTORY";
constexpr const char* kHistoryPreferenceKey = "History";

struct StoreLocation {
    enum class Kind { Off, Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    std::string target; // the file path or the URL
};

// "off", "postgresql://..." / "postgres://...", "sqlite:PATH" or "sqlite://PATH",
// any other text a file path; empty: DefaultHistoryFile(). Empty error when fine.
StoreLocation ParseStoreLocation(const std::string& setting, std::string& error);

// The first setting given: the command line, then the environment, then the
// preferences.
std::string ChooseSetting(const std::string& commandLine, const std::string& preference);

// The station's own file: $XDG_DATA_HOME/vorlo/history.sqlite (else
// ~/.local/share/vorlo/...), on Windows %APPDATA%\vorlo\history.sqlite. It
// also keeps the backlog of a shared store.
std::string DefaultHistoryFile();

// Host name and user name of this station, for the records.
std::string StationName();
std::string UserName();

} // namespace vorlo::history
