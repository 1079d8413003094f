/*
 * Answers what output needs to know about the terminal, and cuts text to a number of characters.
 */
#include "cli/terminal.h"

#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define VORLO_ISATTY(fd) _isatty(fd)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define VORLO_ISATTY(fd) isatty(fd)
#endif

namespace vorlo::cli {

// Compares addresses, so another stream that merely forwards to std::cout counts as no terminal.
bool IsTerminal(const std::ostream& out) { return &out == &std::cout && VORLO_ISATTY(1) != 0; }

int TerminalColumns()
{
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Both window edges are inclusive: 0 to 79 makes 80 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}

std::string FitColumns(const std::string& text, int columns)
{
    int count = 0;
    // Cuts before the first character too many: "äbc" at 2 columns stops at byte 3 and gives "äb".
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == columns) return text.substr(0, i);
    }
    return text;
}

} // namespace vorlo::cli
