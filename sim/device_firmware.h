#pragma once

#include "sim/eeprom_layout.h"
#include "sim/emission.h"
#include "sim/measurements.h"
#include "sim/reply_faults.h"
#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <vector>

// The application firmware in command mode: one complete register frame
// [value, register, check] in, echo and reply out.
namespace vorlo::sim {

constexpr std::uint8_t kEnterUpdateReply = 0xFA;

// What the firmware works on; the device owns all of it.
struct FirmwareContext {
    const DeviceSetup& setup;
    Eeprom& eeprom;
    Noise& noise;
    RequestCounter& requests;
    std::vector<int>& faultHits;
    double startedMs; // RAM state (flip-flop, blink phase) counts from here
};

struct FrameResult {
    std::vector<Emission> out;
    bool enterBootloader = false;
};

RequestKind ClassifyFrame(std::uint8_t value, std::uint8_t reg);

// A frame whose check byte does not hold is echoed and otherwise ignored, as
// the firmware cannot tell what was meant.
FrameResult HandleFrame(FirmwareContext& ctx, const std::array<std::uint8_t, 3>& frame, double t);

// Device-kept counters: an erased cell (0xFF) counts as 0, and the count stops
// at 254 so it never reads as erased again.
std::uint8_t CountUp(std::uint8_t cell);

} // namespace vorlo::sim
