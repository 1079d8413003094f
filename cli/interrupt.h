#pragma once

#include <atomic>

namespace vorlo::cli {

// Ctrl-C (SIGINT) and SIGTERM end a command at the next frame boundary
// instead of the process, so the link is closed, the simulated state saved and
// the last line says what state the device may be in. While a guard lives,
// the signals only set a flag.
//
// A lost terminal is no request to stop half-way through changing a device:
// with finishDeviceWork a hang-up (SIGHUP) and a closed standard output or
// error (SIGPIPE) are ignored, the command finishes and records its work,
// and what it could not print is dropped. Otherwise they end the command
// like Ctrl-C. A file that grows past the size limit (SIGXFSZ) is a failed
// write, never the end of the process.
class InterruptGuard {
public:
    explicit InterruptGuard(bool finishDeviceWork = false);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Ctrl-C, SIGTERM, a hang-up and a closed pipe change nothing outside a
// guard: set once at the program's start, so that a guard hands them back
// ignored and the status it settled is the one the process ends with.
void IgnoreStopSignals();

// Whether a signal arrived since the guard was set up.
bool Interrupted();

// How many Ctrl-C (SIGINT) and SIGTERM arrived since the guard was set up.
int StopRequests();

// The same as a flag for loops that stop on it.
const std::atomic<bool>& InterruptFlag();

// Whether the signal that arrived says the reader of standard output left
// (SIGPIPE): what was not printed is no failure of the command then.
bool ReaderLeft();

// The name of the signal that arrived ("SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE").
const char* InterruptSignalName();

} // namespace vorlo::cli
