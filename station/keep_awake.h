#pragma once

#include <string>

namespace vorlo::station {

// Keeps the PC from sleeping for as long as the object lives: a station runs
// units for hours, and a suspend in the middle of a flash leaves a unit half
// written. On Linux it holds a logind sleep inhibitor (through libsystemd's
// sd-bus, opened at run time), on Windows it sets the thread's execution
// state, so destroy it on the thread that made it (and keep one per thread:
// the state is the thread's, not the object's).
//
// A PC that cannot be kept awake is no reason to refuse work: the object then
// is not Active() and Problem() says why, in the user's language.
class KeepAwake {
public:
    // reason: why the PC stays awake, as `systemd-inhibit --list` shows it.
    explicit KeepAwake(const std::string& reason);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    bool Active() const { return active_; }
    std::string Problem() const { return problem_; }

private:
    bool active_ = false;
    std::string problem_;
#ifndef _WIN32
    // The inhibitor lasts until logind sees this descriptor closed.
    int fd_ = -1;
#endif
};

} // namespace vorlo::station
