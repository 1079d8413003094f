#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorlo::station {

// The running programs that open every new serial adapter to probe it
// (ModemManager) or claim it for themselves (brltty), each named once; a
// station's adapter they hold is busy and looks like a failed unit. Read from
// the process names under procRoot; empty on Windows, and where procRoot
// cannot be read.
std::vector<std::string> SerialPortGrabbers(const std::filesystem::path& procRoot = "/proc");

// One translated line that names the programs and what to do about each;
// empty for an empty list.
std::string SerialGrabberWarning(const std::vector<std::string>& grabbers);

} // namespace vorlo::station
