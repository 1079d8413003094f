#include "cli/hidden_typing.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace vorlo::cli {

#if defined(_WIN32)

struct HiddenTyping::Saved {
    DWORD mode = 0;
};

HiddenTyping::HiddenTyping()
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    auto saved = std::make_unique<Saved>();
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved->mode)) return;
    if (SetConsoleMode(in, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) saved_ = std::move(saved);
}

HiddenTyping::~HiddenTyping()
{
    if (saved_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

#else

struct HiddenTyping::Saved {
    termios terminal{};
};

HiddenTyping::HiddenTyping()
{
    auto saved = std::make_unique<Saved>();
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved->terminal) != 0) return;
    termios quiet = saved->terminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) saved_ = std::move(saved);
}

HiddenTyping::~HiddenTyping()
{
    if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->terminal);
}

#endif

} // namespace vorlo::cli
