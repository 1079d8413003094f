#include "cli/terminal.h"

#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define VORLO_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define VORLO_ISATTY(fd) isatty(fd)
#endif

namespace vorlo::cli {

bool IsTerminal(const std::ostream& out) { return &out == &std::cout && VORLO_ISATTY(1) != 0; }

} // namespace vorlo::cli
