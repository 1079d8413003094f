#pragma once

#include "cli/cli_context.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vorlo::cli {

// Runs one command on several adapters at once, each on its own thread with
// its own driver, link, clock and log: a silent or unplugged device holds up
// nobody else. The search runs once before. Text output: every line
// prefixed "[PortId] ", then a summary table; with --json one document for
// all. 0 only when every device succeeded; for a --port that names no
// listed adapter see DescribeUnlistedPort. A command that changes the
// devices needs --yes: nobody can answer its question for all of them.
int RunOnPorts(const GlobalOptions& options, const Command& command, const CommandArgs& args,
               std::ostream& out, std::ostream& err);

} // namespace vorlo::cli
