#pragma once

#include "link/link_env.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// The device needs time to fetch a byte before it answers; the calibration and
// the record use the shorter wait, the editor the longer one.
constexpr double kRecordReadPauseMs = 250.0;
constexpr double kEditorReadPauseMs = 400.0;

// Highest writable address: 0xFE and 0xFF are the read and command registers.
constexpr int kLastWritableAddress = 253;

// REG_READ_BYTE frame, its echo, the pause, the 2-byte answer. The byte only
// when both copies arrived and agree.
std::optional<std::uint8_t> ReadEepromByte(LinkEnv& env, FtHandle handle, std::uint8_t address,
                                           double pauseMs);

// An EEPROM write frame and its echo; nothing is read back.
void WriteEepromByte(LinkEnv& env, FtHandle handle, std::uint8_t address, std::uint8_t value);

// "Adr:%d -> 0x%02X (%d)".
std::string EepromListingLine(int address, std::uint8_t value);

// Reads from..to inclusive (nothing when from > to), each with the editor's
// pause, and logs a listing line per readable address. Unreadable addresses
// are left out of the log; the result holds them as empty entries.
struct EepromCell {
    int address = 0;
    std::optional<std::uint8_t> value;
};
std::vector<EepromCell> ReadEepromRange(LinkEnv& env, FtHandle handle, int from, int to);

} // namespace vorlo
