#pragma once

#include "settings/settings_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// What keeps a settings file from being used: the loader reads a missing
// section, a missing key or a value that is no number as 0 and bounds the
// rest silently, so an empty file, a HEX file given by mistake or a typo
// would reach the device as zeros. Each complaint names the file (path), and
// where there is one the line, the key and the range the editor allows.
// Empty when the file may be used.
std::vector<std::string> CheckSettingsText(const std::string& path, std::string_view fileBytes);

// A settings file as every command that takes one accepts it.
struct CheckedSettingsFile {
    bool ok = false;
    // The file could not be opened or read (rather than holding no settings).
    bool unreadable = false;
    std::vector<std::string> problems; // the first is the reason; empty when ok
    std::vector<std::string> warnings; // what the file holds that is not read (a key twice)
    SettingsFileContent content;
};

// Reads the file once, refuses what the check finds and loads the rest.
CheckedSettingsFile LoadCheckedSettingsFile(const std::string& path);

} // namespace vorlo
