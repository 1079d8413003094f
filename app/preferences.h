#pragma once

#include "settings/settings_block.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QSettings;

namespace vorlo {

// The per-user preferences: HKCU\Software\Halvenor\Vorlo5 on Windows, the
// XDG config file Halvenor/Vorlo5.conf on Linux.
constexpr const char* kPreferencesOrganisation = "Halvenor";
constexpr const char* kPreferencesApplication = "Vorlo5";

std::unique_ptr<QSettings> OpenPreferenceStore();

struct Preferences {
    std::uint32_t comPort = 1;
    std::int32_t comPortIndex = 0;
    bool warnings = true;
    bool admin = false;
    SettingsBlock block{};
    std::array<QString, 3> testers{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
};

// Creates the store (the key) when it does not exist yet, empty.
void CreatePreferenceKey(QSettings& store);

// Creates the store if it is missing. Values that exist replace the defaults; "0".."15" keep their low 8 bits. A
// value that cannot be read as its type counts as missing: a hand-edited or
// damaged store must not keep the program from starting.
Preferences LoadPreferences(QSettings& store);

// "ComPort", "ComPortIndex", "0".."15" and "edP1".."edP3"; never "Warning" or
// "Admin", which only the console writes.
void SavePreferences(QSettings& store, const Preferences& prefs);

// One integer value, written at once (the console's switches).
void WritePreference(const char* name, int value);

} // namespace vorlo
