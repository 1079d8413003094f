#pragma once

#include "cli/cli_context.h"

#include <iosfwd>
#include <string>

namespace vorlo::cli {

// The complaint about a --for value, empty when it is a duration.
std::string DurationError(const std::string& value);

} // namespace vorlo::cli
