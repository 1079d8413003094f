#pragma once

#include "link/link_env.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vorlo {

// Register bytes of a frame [value, register, check].
constexpr std::uint8_t REG_READ_BYTE = 0xFE;
constexpr std::uint8_t REG_COMMAND = 0xFF;

// Command opcodes (value byte with REG_COMMAND).
constexpr std::uint8_t CMD_IDENTIFY = 0xF0;
constexpr std::uint8_t CMD_READ_VERSION = 0x02;
constexpr std::uint8_t CMD_READ_ALL = 0xFE;
constexpr std::uint8_t CMD_TEACH_REFERENCE = 0xFC;
constexpr std::uint8_t CMD_ENTER_UPDATE = 0xFA;

// EEPROM cells the tool addresses by name.
constexpr std::uint8_t EE_TESTER_1 = 0xE6;
constexpr std::uint8_t EE_TESTER_2 = 0xE7;
constexpr std::uint8_t EE_TESTER_3 = 0xE8;
constexpr std::uint8_t EE_FIRST_CAL_DAY = 0xF0;
constexpr std::uint8_t EE_FIRST_CAL_MONTH = 0xF1;
constexpr std::uint8_t EE_FIRST_CAL_YEAR = 0xF2;
constexpr std::uint8_t EE_CAL_COUNT = 0xFE;
constexpr std::uint8_t EE_UPDATE_COUNT = 0xFF;

// Reply lengths after the 3-byte echo.
constexpr std::uint32_t kEchoLength = 3;
constexpr std::uint32_t kIdentityLength = 5;
constexpr std::uint32_t kReferenceLength = 3;
constexpr std::uint32_t kByteAnswerLength = 2;
constexpr std::uint32_t kUpdateReplyLength = 1;

using RegisterFrame = std::array<std::uint8_t, 3>;

RegisterFrame BuildFrame(std::uint8_t value, std::uint8_t reg);

// The last byte is the 8-bit sum of all bytes before it.
bool SumMatches(const std::uint8_t* reply, std::size_t length);
std::uint8_t Sum8(const std::uint8_t* data, std::size_t length);

struct IdentityAnswer {
    std::uint8_t firmwareVersion = 0;
    std::uint16_t hardwareId = 0;
    std::uint8_t requiredManagerVersion = 0;
};

// Decoders take exactly what the read returned (count may be short or -1).
std::optional<IdentityAnswer> DecodeIdentityAnswer(const std::uint8_t* reply, int count);
std::optional<std::uint16_t> DecodeReferenceAnswer(const std::uint8_t* reply, int count);
std::optional<std::uint8_t> DecodeByteAnswer(const std::uint8_t* reply, int count);

// "V5.3" for 53; the required tool version adds "x": "V5.3x".
std::string VersionText(std::uint8_t version);
std::string RequiredVersionText(std::uint8_t version);

// Writes the frame, then reads its 3-byte echo into echo (not examined).
// Returns what LinkWrite returned: 0 when the whole frame went out.
int SendFrame(LinkEnv& env, FtHandle handle, std::uint8_t value, std::uint8_t reg,
              std::uint8_t* echo);

// One read of exactly length bytes; the count as LinkRead returns it.
int ReadAnswer(LinkEnv& env, FtHandle handle, std::uint8_t* buffer, std::uint32_t length);

} // namespace vorlo
