#pragma once

#include <string>
#include <vector>

namespace vorlo::cli {

// The command line as UTF-8 strings, read from the wide-character command
// line (main's argv is in the ANSI code page and loses other characters).
class WindowsArguments {
public:
    WindowsArguments();
    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_; // null-terminated, like argv
};

// The tool writes UTF-8 with "\n" line ends: standard output and error in
// binary mode (JSON and traces byte for byte as on Linux), the console shown
// in UTF-8.
void PrepareWindowsConsole();

} // namespace vorlo::cli
