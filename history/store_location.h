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
// any other text a file path; empty: DefaultHistoryFile(). Empty error when
// fine; else a translated line saying what is wrong: an unknown scheme, or a
// file whose folder is not there (it is never made for a setting).
StoreLocation ParseStoreLocation(const std::string& setting, std::string& error);

// The first setting given: the command line, then the environment, then the
// preferences.
std::string ChooseSetting(const std::string& commandLine, const std::string& preference);

// The setting of a program without Qt (the command line) when --history is
// not given: the environment, then the window's preference. source names
// where it came from, for an error; both empty when neither says anything.
struct ChosenSetting {
    std::string value;
    std::string source;
};
ChosenSetting ChooseSettingOutsideWindow();

// VORLO_HISTORY_REQUIRED, else the window's preference HistoryRequired:
// "1", "true", "yes" or "on".
constexpr const char* kRequiredEnvVariable = "VORLO_HISTORY_REQUIRED";
constexpr const char* kRequiredPreferenceKey = "HistoryRequired";
bool RequiredOutsideWindow();
bool IsYes(const std::string& text);

// A preference of the window (History, HistoryRequired), read without Qt:
// on Linux the key in
// $XDG_CONFIG_HOME/Halvenor/Vorlo5.conf (else ~/.config/...), on Windows the
// value in HKCU\Software\Halvenor\Vorlo5. Empty when not set; where names
// the file or key.
std::string WindowPreference(const char* key, std::string* where);

// A setting for a message: a URL's user info and query left out, as they
// may hold a password.
std::string RedactedSetting(const std::string& setting);

// The station's own file: $XDG_DATA_HOME/vorlo/history.sqlite (else
// ~/.local/share/vorlo/...), on Windows %LOCALAPPDATA%\vorlo\history.sqlite. It
// also keeps the backlog of a shared store.
std::string DefaultHistoryFile();

// Host name and user name of this station, for the records.
std::string StationName();
std::string UserName();
// Who works at the station: VORLO_OPERATOR when set, else UserName().
constexpr const char* kOperatorEnvVariable = "VORLO_OPERATOR";
std::string OperatorName();

} // namespace vorlo::history
