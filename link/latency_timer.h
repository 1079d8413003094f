#pragma once

#include <optional>
#include <string>

namespace vorlo {

// The latency timer the link asks of every adapter: the chip sends a short
// reply at most this long after its last byte.
constexpr unsigned kLatencyTimerMs = 2;
// What the chip keeps when the setting does not take.
constexpr unsigned kDefaultLatencyTimerMs = 16;

// The line said once when an adapter's timer is not kLatencyTimerMs (it
// costs line time on every answer): readBack is what the adapter reports,
// nothing when the timer could not be read back at all.
std::string LatencyTimerNote(unsigned long portId, std::optional<unsigned> readBack);

} // namespace vorlo
