#pragma once

#include <string>

namespace vorlo::history {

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
