#pragma once

#include "settings/settings_block.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// One field of the block as a person reads it off the window: the label and
// value texts of the controls, translated.
struct SettingsField {
    std::string label;
    std::string value;
};

// The block decoded the way the window shows it (bounded values, the level
// limit applied), for the command line and the log.
struct SettingsDescription {
    std::vector<SettingsField> before;     // function ... dynamic time
    std::vector<std::string> ledMatrix;    // heading and one line per LED state
    std::vector<SettingsField> after;      // brightness ... delta step
};

// decimalSeparator is the one of the user's locale, used by the level texts.
SettingsDescription DescribeSettings(const SettingsBlock& block, std::string_view decimalSeparator);

// The description as lines with aligned labels, ready to print or log.
// legend is added as the last field when not null.
std::vector<std::string> SettingsDescriptionLines(const SettingsDescription& description,
                                                  const std::string* legend = nullptr);

// "00 00 0A ..." (not translated: byte listings never are).
std::string SettingsBytesText(const SettingsBlock& block);

} // namespace vorlo
