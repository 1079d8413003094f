#pragma once

#include "settings/settings_block.h"

#include <string>
#include <vector>

namespace vorlo::cli {

// One setting as the settings file names it, with its value in a block.
struct FieldValue {
    const char* key;
    int value;
};

// The block's values under the settings-file keys (DynTime as one number).
std::vector<FieldValue> BlockFields(const SettingsBlock& block);

// The file key that holds the byte at an EEPROM address of the block.
const char* KeyOfAddress(int address);

} // namespace vorlo::cli
