#include "cli/terminal_resize.h"

#include "cli/terminal.h"

#include <chrono>

#if !defined(_WIN32)
#include <csignal>
#include <signal.h>
#endif

namespace vorlo::cli {

namespace {

#if !defined(_WIN32)
std::atomic<bool> gResized{false};
struct sigaction gPrevious {};

extern "C" void OnWindowChange(int) { gResized.store(true); }
#endif

// Soon enough to look redrawn at once; seldom enough to cost nothing.
constexpr auto kLook = std::chrono::milliseconds(100);

} // namespace

TerminalResizeWatch::TerminalResizeWatch(std::function<void()> onResize) : onResize_(std::move(onResize))
{
#if !defined(_WIN32)
    gResized.store(false);
    struct sigaction action {};
    action.sa_handler = OnWindowChange;
    sigemptyset(&action.sa_mask);
    // A resize is no reason for a read or a sleep to end early.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &gPrevious);
#endif
    thread_ = std::thread([this] {
#if defined(_WIN32)
        int columns = TerminalColumns();
#endif
        while (!stop_.load()) {
            std::this_thread::sleep_for(kLook);
#if !defined(_WIN32)
            const bool changed = gResized.exchange(false);
#else
            const int now = TerminalColumns();
            const bool changed = now != columns;
            columns = now;
#endif
            if (changed && !stop_.load()) onResize_();
        }
    });
}

TerminalResizeWatch::~TerminalResizeWatch()
{
    stop_.store(true);
    thread_.join();
#if !defined(_WIN32)
    sigaction(SIGWINCH, &gPrevious, nullptr);
#endif
}

} // namespace vorlo::cli
