#pragma once

#include "settings/settings_file.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorlo::cli {

// The block and legend as one JSON object: "bytes", the file keys with their
// raw values, the legend and the decoded bit fields of Output.
nlohmann::ordered_json SettingsJson(const SettingsFileContent& content);

// Dumps JSON for output; text that is not valid UTF-8 is replaced, not thrown on.
std::string DumpJson(const nlohmann::ordered_json& j);

// The decimal separator of the C library's numeric locale ("." unless set).
std::string LocaleDecimalSeparator();

} // namespace vorlo::cli
