#pragma once

#include <array>
#include <cstdint>

// Where the simulated firmware keeps things in its 256-byte EEPROM. The
// settings block and the calibration cells are the tool's; the reference
// cells are the firmware's own choice (the tool gives 0x10..0xE5 no meaning),
// so an erased EEPROM reads as a never-calibrated device.
namespace vorlo::sim {
using Eeprom = std::array<std::uint8_t, 256>;
}

namespace vorlo::sim::ee {

constexpr std::uint8_t Output = 0x00;     // bits 0-1 function, bit 7 inverts the output
constexpr std::uint8_t DynTimeHigh = 0x01;
constexpr std::uint8_t DynTimeLow = 0x02;
constexpr std::uint8_t LedLogicRed = 0x03; // green and blue follow
constexpr std::uint8_t On = 0x06;
constexpr std::uint8_t Off = 0x07;
constexpr std::uint8_t FlashTime = 0x0C; // units of 10 ms
constexpr std::uint8_t Reaction = 0x0F;
constexpr std::uint8_t SettingsLength = 16;

constexpr std::uint8_t References = 0x10; // three big-endian words, speed 0..2

constexpr std::uint8_t Tester1 = 0xE6;
constexpr std::uint8_t FirstCalDay = 0xF0;
constexpr std::uint8_t FirstCalMonth = 0xF1;
constexpr std::uint8_t FirstCalYear = 0xF2;
constexpr std::uint8_t CalCount = 0xFE;
constexpr std::uint8_t UpdateCount = 0xFF;

// Speeds above 2 are treated as the slowest one.
inline int ReactionSpeed(std::uint8_t cell) { return cell > 2 ? 2 : cell; }

} // namespace vorlo::sim::ee
