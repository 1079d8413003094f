/*
 * Queues timed bytes in sending order, so received ones leave at the front and unsent ones at the
 * back, while freeAtMs_ holds the earliest start for the next byte.
 */
#include "sim/line_timing.h"

#include <algorithm>

namespace vorlo::sim {

double ByteTimeMs(std::uint32_t baud, std::uint32_t bitsPerByte)
{
    if (baud == 0) return 0.0;
    return 1000.0 * bitsPerByte / baud;
}

void SerialLine::Send(std::uint8_t value, double notBeforeMs, double byteMs, std::uint8_t lineError)
{
    const double start = std::max(notBeforeMs, freeAtMs_);
    freeAtMs_ = start + byteMs;
    bytes_.push_back({start, freeAtMs_, value, lineError});
}

std::size_t SerialLine::ArrivedBy(double t) const
{
    std::size_t n = 0;
    while (n < bytes_.size() && bytes_[n].arrivalMs <= t) ++n;
    return n;
}

void SerialLine::DropArrivedBy(double t)
{
    while (!bytes_.empty() && bytes_.front().arrivalMs <= t) bytes_.pop_front();
}

void SerialLine::DropNotStartedBy(double t)
{
    while (!bytes_.empty() && bytes_.back().startMs >= t) bytes_.pop_back();
    // With nothing left, the line is free at t at the latest: busy until 50 and purged at 20 gives
    // 20, free since 10 stays 10.
    freeAtMs_ = bytes_.empty() ? std::min(freeAtMs_, t) : bytes_.back().arrivalMs;
}

} // namespace vorlo::sim
