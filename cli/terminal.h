#pragma once

#include <iosfwd>
#include <string>

namespace vorlo::cli {

// Whether out is the process's standard output and that is a terminal: only
// then may a line be redrawn in place (progress bar, live values).
bool IsTerminal(const std::ostream& out);

// A stream that passes everything on to target unchanged (the recording
// between a command and its output): while it is known, IsTerminal sees
// through it to target.
void PassesTo(const std::ostream& stream, const std::ostream& target);
void NoLongerPasses(const std::ostream& stream);

// The width of the terminal on standard output in columns; 80 when it
// cannot be had.
int TerminalColumns();

// text cut to at most columns characters (UTF-8 aware).
std::string FitColumns(const std::string& text, int columns);

} // namespace vorlo::cli
