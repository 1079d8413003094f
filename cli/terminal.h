#pragma once

#include <iosfwd>

namespace vorlo::cli {

// Whether out is the process's standard output and that is a terminal: only
// then may a line be redrawn in place (progress bar, live values).
bool IsTerminal(const std::ostream& out);

} // namespace vorlo::cli
