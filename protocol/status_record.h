#pragma once

#include "settings/settings_block.h"

#include <array>
#include <cstdint>

namespace vorlo {

constexpr std::size_t kStatusRecordLength = 42;

namespace status_bit {
constexpr std::uint8_t Input1 = 1 << 0;
constexpr std::uint8_t Input2 = 1 << 1;
constexpr std::uint8_t LedRed = 1 << 2;
constexpr std::uint8_t LedGreen = 1 << 3;
constexpr std::uint8_t LedBlue = 1 << 4;
constexpr std::uint8_t Button = 1 << 5;
constexpr std::uint8_t Output = 1 << 6;
} // namespace status_bit

// The read-all record decoded; every multi-byte value is big-endian.
struct StatusRecord {
    SettingsBlock settings{};
    std::array<std::uint16_t, 3> references{}; // per reaction speed 0, 1, 2
    std::uint32_t counter = 0;
    std::uint16_t t = 0;
    std::uint16_t tk = 0;
    std::uint16_t temp = 0;
    std::uint16_t ton = 0;
    std::uint16_t toff = 0;
    std::uint8_t statusBits = 0;
    std::uint8_t firmwareVersion = 0;
    std::uint16_t hardwareId = 0;
    std::uint8_t requiredManagerVersion = 0;

    // The reference of the reaction speed that is set. A speed above 2 is
    // shown by the editor as 2, so it takes the slow reference too.
    std::uint16_t Tref() const;
    // Any reference byte 0xFF: the device has never been calibrated.
    bool NeedsCalibration() const;
};

StatusRecord DecodeStatusRecord(const std::uint8_t* raw);

// Range and band of the level bar for a record.
struct LevelBarRange {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int selStart = 0;
    int selEnd = 0;
};
LevelBarRange ComputeLevelBar(const StatusRecord& r, bool deltaEval);

// "T:%d   Temp:%d   TK:%d   Tref:%d   Ton:%d   Toff:%d" for the service line.
std::string ValuesLine(const StatusRecord& r);

} // namespace vorlo
