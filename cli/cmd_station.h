#pragma once

#include "cli/cli_context.h"

#include <iosfwd>
#include <string>

namespace vorlo::cli {

// vorlo station RECIPE: the production station on every adapter, until
// --units, --for or Ctrl-C; --check only checks the recipe.
int RunStationCommand(const GlobalOptions& options, const Command& command, const CommandArgs& args, std::ostream& out,
                      std::ostream& err);

// The complaint about a --for value, empty when it is a duration.
std::string DurationError(const std::string& value);

} // namespace vorlo::cli
