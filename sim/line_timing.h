#pragma once

#include <cstdint>
#include <deque>

// One direction of the serial line. Bytes go out back to back, each taking
// its frame time, and are kept with the time they are completely received.
namespace vorlo::sim {

struct TimedByte {
    double startMs = 0.0;
    double arrivalMs = 0.0;
    std::uint8_t value = 0;
    std::uint8_t lineError = 0; // line status error bits it was received with
};

// Start bit, data bits, parity bit, stop bits: 8N1 at 2400 baud is 4.1667 ms.
double ByteTimeMs(std::uint32_t baud, std::uint32_t bitsPerByte);

class SerialLine {
public:
    // Puts the byte on the line once the line is free, but not before notBeforeMs.
    void Send(std::uint8_t value, double notBeforeMs, double byteMs, std::uint8_t lineError = 0);

    std::deque<TimedByte>& Bytes() { return bytes_; }
    const std::deque<TimedByte>& Bytes() const { return bytes_; }

    double FreeAtMs() const { return freeAtMs_; }

    // Bytes completely received by t.
    std::size_t ArrivedBy(double t) const;
    // Removes the bytes completely received by t (a receive purge).
    void DropArrivedBy(double t);
    // Removes the bytes that had not started by t (a transmit purge, or the
    // sender losing its supply); a byte half on the wire still completes.
    void DropNotStartedBy(double t);

private:
    std::deque<TimedByte> bytes_;
    double freeAtMs_ = 0.0;
};

} // namespace vorlo::sim
