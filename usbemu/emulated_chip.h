#pragma once

#include "common/clock.h"
#include "sim/sim_adapter.h"

#include <cstdint>
#include <vector>

// One FTDI chip as the USB host sees it, with the simulator's adapter behind
// it: every vendor request and bulk transfer becomes the SimAdapter call it
// stands for, so the scenario (faults, unplugging, bootloader) runs through
// the real USB stack unchanged. Errors are errno values, as usbdevfs gives
// them: 0 success, EPIPE a stalled request, ENODEV a pulled adapter.
namespace vorlo::usbemu {

struct Setup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

struct Completion {
    int error = 0;                   // errno; 0 when the transfer went through
    std::vector<std::uint8_t> data;  // IN data
    std::uint32_t actualLength = 0;  // bytes moved (OUT: bytes the chip took)
};

class EmulatedChip {
public:
    EmulatedChip(sim::SimAdapter& adapter, Clock& clock, std::vector<std::uint8_t> descriptors);

    sim::SimAdapter& Adapter() { return adapter_; }
    // Out of its socket now (ENODEV for everything, even on open files).
    bool Gone() const { return adapter_.UnpluggedAt(clock_.NowMs()); }
    int Plugging() const { return adapter_.PluggingAt(clock_.NowMs()); }

    // Interface 0 of one open file: EBUSY while another file or another
    // program (the scenario's heldOpenElsewhere) has it.
    int Claim(const void* owner);
    void Release(const void* owner);

    Completion Control(const Setup& setup, const std::uint8_t* out);
    Completion BulkOut(const std::uint8_t* data, std::size_t length);
    // A bulk IN request completes as the chip completes it: once its
    // latency timer has run out since the previous completion (then with
    // what has arrived, maybe only the status bytes), or earlier once the
    // request can be filled; never after the scenario's inStopsAtMs.
    bool InReady(std::size_t length);
    // When the latency timer next runs out; infinity once IN requests stop.
    double InDueMs() const;
    // Completes an IN request now with what has arrived.
    Completion BulkIn(std::size_t length);
    double NowMs() const { return clock_.NowMs(); }
    std::uint8_t LatencyMs() const { return latencyMs_; }

    // Counted over the run: bulk IN completions, the most of them between
    // two bulk OUT transfers (one exchange of the tool), and the longest the
    // newest byte of a completion had waited in the chip (for the byte a
    // read waits for, the delay the host's pacing added to the line time).
    struct InStats {
        unsigned long transfers = 0;
        unsigned long mostInOneExchange = 0;
        double longestLagMs = 0.0;
    };
    InStats Stats() const { return stats_; }

private:
    Completion Standard(const Setup& setup);
    Completion Vendor(const Setup& setup);
    std::uint16_t EepromWord(std::uint32_t word, bool& ok) const;
    bool TransmitterEmpty();

    sim::SimAdapter& adapter_;
    Clock& clock_;
    std::vector<std::uint8_t> descriptors_; // device descriptor, then configuration
    const void* claimedBy_ = nullptr;
    std::uint8_t latencyMs_ = 16;
    double lastInMs_ = -1e9; // the previous IN completion
    unsigned long inThisExchange_ = 0;
    InStats stats_;
};

} // namespace vorlo::usbemu
