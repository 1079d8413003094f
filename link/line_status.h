#pragma once

#include <cstdint>

// The line status byte an FT232R / FT-X reports with every bulk IN packet
// (and in the high byte of the modem status word). A byte that came with one
// of the error bits was not received as it was sent.
namespace vorlo::line {

constexpr std::uint8_t kOverrun = 0x02;
constexpr std::uint8_t kParityError = 0x04;
constexpr std::uint8_t kFramingError = 0x08;
constexpr std::uint8_t kBreak = 0x10;
constexpr std::uint8_t kErrors = kOverrun | kParityError | kFramingError | kBreak;

} // namespace vorlo::line
