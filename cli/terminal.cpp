/*
 * Tells whether a stream ends at a terminal, how wide that terminal is and how much of a text fits
 * into it. PassesTo and NoLongerPasses keep a map of forwarding streams, which IsTerminal follows
 * to the final target. One lock guards the map in all three.
 */
#include "cli/terminal.h"

#include <iostream>
#include <map>
#include <mutex>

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

namespace {

std::mutex gPassLock;
// Keyed by address and owning nothing: an entry must go before its stream does, or a later stream
// at the same address would inherit it.
std::map<const std::ostream*, const std::ostream*> gPasses;

} // namespace

void PassesTo(const std::ostream& stream, const std::ostream& target)
{
    std::lock_guard<std::mutex> guard(gPassLock);
    gPasses[&stream] = &target;
}

void NoLongerPasses(const std::ostream& stream)
{
    std::lock_guard<std::mutex> guard(gPassLock);
    gPasses.erase(&stream);
}

bool IsTerminal(const std::ostream& out)
{
    const std::ostream* s = &out;
    {
        std::lock_guard<std::mutex> guard(gPassLock);
        // Follows chains of several streams; a ring of them would never end.
        for (auto it = gPasses.find(s); it != gPasses.end(); it = gPasses.find(s)) s = it->second;
    }
    return s == &std::cout && VORLO_ISATTY(1) != 0;
}

int TerminalColumns()
{
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}

// The cut falls before the first character too many: "Plätze" at 3 columns gives "Plä", four
// bytes, with the umlaut whole.
std::string FitColumns(const std::string& text, int columns)
{
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == columns) return text.substr(0, i);
    }
    return text;
}

} // namespace vorlo::cli
