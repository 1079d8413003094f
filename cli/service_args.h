#pragma once

#include "cli/cli_context.h"

#include <optional>
#include <string>

namespace vorlo::cli {

// A whole number in decimal or with 0x in hexadecimal, within [minimum, maximum].
std::optional<int> ParseNumberInRange(const std::string& text, int minimum, int maximum);


// The message for an argument out of its range: names what, the range and what came.
std::string RangeError(const char* what, int minimum, int maximum, const std::string& got);

} // namespace vorlo::cli
