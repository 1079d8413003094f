/*
 * Each event ends up in Event, which puts the clock's time and the port ID found for the handle
 * before the text and writes one line. Bind has to precede a handle's first event and Unbind has
 * to follow its last, or the line shows port 0.
 */
#include "link/wire_trace.h"

#include <cmath>

namespace vorlo {

std::string WireTrace::Ms(double ms)
{
    // Whole milliseconds print without decimals: "pause 500", "timeout 1500".
    char buf[32];
    // The tolerance absorbs floating-point error; 1500.0 gives "1500" and 2.5 gives "2.500".
    if (std::fabs(ms - std::round(ms)) < 1e-9)
        std::snprintf(buf, sizeof buf, "%.0f", ms);
    else
        std::snprintf(buf, sizeof buf, "%.3f", ms);
    return buf;
}

void WireTrace::Cbus(FtHandle h, std::uint8_t mask)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "cbus %02X", mask);
    Event(h, buf);
}

void WireTrace::Bytes(FtHandle h, const char* what, const std::uint8_t* data, std::uint32_t count)
{
    std::string text = what;
    char hex[4];
    for (std::uint32_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", data[i]);
        text += hex;
    }
    Event(h, text);
}

void WireTrace::Event(FtHandle h, std::string_view text)
{
    if (out_ == nullptr) return;
    const auto it = portIds_.find(h);
    const unsigned long portId = it == portIds_.end() ? 0UL : it->second;
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(out_, "%.3f %lu %.*s\n", clock_.NowMs(), portId, static_cast<int>(text.size()),
                 text.data());
    std::fflush(out_);
}

void WireTrace::Purge(FtHandle h, std::uint32_t mask)
{
    std::string text = "purge";
    if (mask & ft::PURGE_RX) text += " RX";
    if (mask & ft::PURGE_TX) text += " TX";
    Event(h, text);
}

} // namespace vorlo
