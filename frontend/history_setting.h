#pragma once

#include "history/recorder.h"

#include <functional>
#include <memory>
#include <string>

namespace vorlo::frontend {

// Names the history's store with one setting, the same everywhere: the
// --history option, the preference key, the environment variable.
constexpr const char* kHistoryEnvVariable = "VORLO_HISTORY";
constexpr const char* kHistoryPreferenceKey = "History";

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

// The recorder both programs write their records through, opened on the
// setting the command line, the environment or the preferences chose. No
// recorder and no error when the setting is "off".
struct OpenedRecorder {
    std::unique_ptr<history::Recorder> recorder;
    std::string settingError; // translated: what is wrong with the setting
    std::string openError;    // the store's own reason it could not be made
};
OpenedRecorder OpenRecorder(const std::string& setting, std::function<void(const std::string&)> warn);

} // namespace vorlo::frontend
