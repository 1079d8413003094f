#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vorlo::cli {

// Calls onResize (from a thread of its own) soon after the terminal on
// standard output changed its size, while the watch lives: on SIGWINCH
// where there is one, else when its width is seen to change.
class TerminalResizeWatch {
public:
    explicit TerminalResizeWatch(std::function<void()> onResize);
    ~TerminalResizeWatch();
    TerminalResizeWatch(const TerminalResizeWatch&) = delete;
    TerminalResizeWatch& operator=(const TerminalResizeWatch&) = delete;

private:
    std::function<void()> onResize_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vorlo::cli
