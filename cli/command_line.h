#pragma once

#include "cli/cli_context.h"

#include <iosfwd>
#include <string>

namespace vorlo::cli {

struct ParsedCommandLine {
    // Help was shown or a usage error reported: nothing more to run, exit
    // with status.
    bool finished = false;
    int status = kExitOk;
    GlobalOptions options;
    const Command* command = nullptr;
    CommandArgs args;
};

// Reads the global options, the command and its arguments. Help goes to
// out, usage errors (exit 2) to err, both in the language already set up.
ParsedCommandLine ParseCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace vorlo::cli
