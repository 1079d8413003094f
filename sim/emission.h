#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlo::sim {

// Bytes the device puts on its return line. They start no earlier than
// notBeforeMs, and no earlier than pauseMs after the device's previous bytes
// have left (a programming delay, a late reply); the adapter serialises them.
struct Emission {
    double notBeforeMs = 0.0;
    double pauseMs = 0.0;
    std::vector<std::uint8_t> bytes;
    // The bootloader's answer to the first attempt at this block index, for
    // line errors a scenario puts on it.
    std::optional<std::uint32_t> firstAnswerToBlock;
};

} // namespace vorlo::sim
