#pragma once

namespace vorlo {

// The udev rule that lets the group plugdev use FTDI adapters: the file in
// packaging/, the name the package installs it under, and the name every hint
// tells the user to look for. packaging/CMakeLists.txt reads it from here.
inline constexpr const char* kUdevRuleFile = "70-vorlo-ftdi.rules";

} // namespace vorlo
