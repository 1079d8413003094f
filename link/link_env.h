#pragma once

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/ftdi_driver.h"
#include "link/wire_trace.h"

#include <functional>

namespace vorlo {

// What the link operations work with: the driver, the clock for pauses and
// time-outs, the log for the traced operations' label lines and an optional
// wire trace. Owned by the front end; the core keeps no globals.
struct LinkEnv {
    LinkEnv(FtdiDriver& d, Clock& c, LogSink& l, WireTrace* t = nullptr, std::function<void(bool)> w = {})
        : driver(d), clock(c), log(l), trace(t), setWindowEnabled(std::move(w))
    {
    }

    FtdiDriver& driver;
    Clock& clock;
    LogSink& log;
    WireTrace* trace = nullptr;
    // Called with false before the control lines move and true afterwards, so
    // a window can refuse clicks meanwhile. May be empty.
    std::function<void(bool)> setWindowEnabled;
    // How many accepted adapters an open looks among (see kOpenLimit).
    int openLimit = 20;
};

constexpr std::uint32_t kLinkBaud = 2400;
constexpr std::uint32_t kReadTimeoutMs = 1500;

} // namespace vorlo
