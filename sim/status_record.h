#pragma once

#include "sim/eeprom_layout.h"
#include "sim/measurements.h"

#include <array>
#include <cstdint>

// The 42-byte answer to the read-all command, all words big-endian:
// 0-15 settings (EEPROM 0..15), 16-21 references, 22-25 counter, 26-27 T,
// 28-29 TK, 30-31 Temp, 32-33 Ton, 34-35 Toff, 36 StatusBits, 37 firmware,
// 38-39 hardware id, 40 required tool version, 41 sum of bytes 0..40.
namespace vorlo::sim {

constexpr std::size_t kRecordLength = 42;

struct Identity {
    std::uint8_t firmwareVersion = 0;
    std::uint16_t hardwareId = 0;
    std::uint8_t requiredManagerVersion = 0;
};

std::array<std::uint8_t, kRecordLength> BuildStatusRecord(const Eeprom& ee, std::uint32_t counter,
                                                          const Measurements& m,
                                                          std::uint8_t statusBits,
                                                          const Identity& id);

// The 5-byte identify answer: firmware, hardware id high/low, required version, sum.
std::array<std::uint8_t, 5> BuildIdentityAnswer(const Identity& id);

std::uint8_t Sum8(const std::uint8_t* data, std::size_t length);

} // namespace vorlo::sim
