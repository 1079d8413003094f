#pragma once

#include "cli/cli_context.h"

#include <string>
#include <vector>

namespace vorlo::cli {

// "COMMAND FILE [--yes]": the file and whether the question is answered
// already. false after a usage message on standard error (exit 2).
bool ParseFileAndYes(CliContext& ctx, const char* command, const std::vector<std::string>& args, std::string& path,
                     bool& yes);

} // namespace vorlo::cli
