#pragma once

#include <atomic>

namespace vorlo::cli {

// Ctrl-C (SIGINT) and SIGTERM end a command at the next frame boundary
// instead of the process, so the link is closed, the simulated state saved and
// the last line says what state the device may be in. While a guard lives,
// the signals only set a flag.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Whether a signal arrived since the guard was set up.
bool Interrupted();

// The same as a flag for loops that stop on it.
const std::atomic<bool>& InterruptFlag();

// The name of the signal that arrived ("SIGINT", "SIGTERM").
const char* InterruptSignalName();

} // namespace vorlo::cli
