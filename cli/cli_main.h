#pragma once

#include <iosfwd>

namespace vorlo::cli {

// The whole vorlo command: parses the global options, dispatches to a command.
int Main(int argc, char** argv);
int Main(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace vorlo::cli
