#pragma once

#include "cli/device_session.h"
#include "protocol/read_all.h"

#include <functional>

namespace vorlo::cli {

struct PollOutcome {
    int ticks = 0;
    bool readFailed = false;  // a read-all ran its error path: polling stopped
    bool interrupted = false; // Ctrl-C
};

// Polling as the window's timer does it: a read-all every 400 ms, start to
// start. onTick sees each tick's result and returns false to stop. A failed
// read-all logs its failure lines and ends the polling, as in the window.
// Ctrl-C ends it between ticks.
PollOutcome PollDevice(DeviceSession& session, const std::function<bool(int, const ReadAllResult&)>& onTick);

} // namespace vorlo::cli
