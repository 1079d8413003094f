#pragma once

#include "settings/settings_block.h"

#include <string>

namespace vorlo {

constexpr int kSettingsFileVersion = 532;

struct SettingsFileContent {
    SettingsBlock block{};
    std::string legend; // UTF-8
};

struct SettingsFileResult {
    bool ok = false;
    std::string error; // names the file and what went wrong
};

// Reads section "settings" of an INI file; missing keys read 0, a missing
// section gives sixteen zero bytes and an empty legend.
SettingsFileResult LoadSettingsFile(const std::string& path, SettingsFileContent& out);

// Writes the 17 keys into section "settings", keeping every other section and
// key of an existing file; written through a temporary file and a rename.
SettingsFileResult SaveSettingsFile(const std::string& path, const SettingsFileContent& content);

} // namespace vorlo
