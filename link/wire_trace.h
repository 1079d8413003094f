#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace vorlo {

// Optional record of everything that crosses the link: one event per line,
// "<ms, 3 decimals> <PortId> <event> [details]", bytes as upper-case hex pairs.
class WireTrace {
public:
    WireTrace(const Clock& clock, std::FILE* out) : clock_(clock), out_(out) {}

    void Bind(FtHandle handle, std::uint32_t portId) { portIds_[handle] = portId; }
    void Unbind(FtHandle handle) { portIds_.erase(handle); }

    void Open(FtHandle h) { Event(h, "open"); }
    void Close(FtHandle h) { Event(h, "close"); }
    // "purge RX", "purge TX" or "purge RX TX": which driver buffers were emptied.
    void Purge(FtHandle h, std::uint32_t mask);
    void Tx(FtHandle h, const std::uint8_t* data, std::uint32_t count) { Bytes(h, "tx", data, count); }
    void Rx(FtHandle h, const std::uint8_t* data, std::uint32_t count) { Bytes(h, "rx", data, count); }
    void Timeout(FtHandle h, double ms) { Event(h, "timeout " + Ms(ms)); }
    void Pause(FtHandle h, double ms) { Event(h, "pause " + Ms(ms)); }
    void Cbus(FtHandle h, std::uint8_t mask);

private:
    static std::string Ms(double ms);
    void Bytes(FtHandle h, const char* what, const std::uint8_t* data, std::uint32_t count);
    void Event(FtHandle h, std::string_view text);

    const Clock& clock_;
    std::FILE* out_;
    std::map<FtHandle, std::uint32_t> portIds_;
};

} // namespace vorlo
