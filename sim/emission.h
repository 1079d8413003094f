#pragma once

#include <cstdint>
#include <vector>

namespace vorlo::sim {

// Bytes the device puts on its return line. They start no earlier than
// notBeforeMs, and no earlier than pauseMs after the device's previous bytes
// have left (a programming delay, a late reply); the adapter serialises them.
struct Emission {
    double notBeforeMs = 0.0;
    double pauseMs = 0.0;
    std::vector<std::uint8_t> bytes;
};

} // namespace vorlo::sim
