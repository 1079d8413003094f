#pragma once

#include <string>
#include <vector>

namespace vorlo::cli {

// What keeps a settings file from being sent: the loader reads a missing
// section, a missing key or a value that is no number as 0 and bounds the
// rest silently, so an empty file, a HEX file given by mistake or a typo
// would reach the device as zeros. Each complaint names the file, and where
// there is one the line, the key and the range the editor allows. Empty
// when the file may be sent. Call after the file has loaded.
std::vector<std::string> CheckSettingsFile(const std::string& path);

} // namespace vorlo::cli
