#pragma once

#include <string>

namespace vorlo::cli {

// A bash completion script for vorlo: its commands, actions and options as
// the command table declares them.
std::string BashCompletion();

} // namespace vorlo::cli
