#pragma once

namespace vorlo {

// The window's version as its caption and --version show it.
inline constexpr const char* kToolVersion = "5.32";

} // namespace vorlo
