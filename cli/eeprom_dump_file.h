#pragma once

#include "service/eeprom_access.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::cli {

// The text of `vorlo eeprom dump`: a header line
//   # Vorlo EEPROM 2026-03-24  PortId 1001  HardwareId 5001
// then one line per cell, "Adr:N -> 0xHH (D)", or "Adr:N -> ?? ..." for a
// cell that gave no valid answer.
struct EepromDump {
    std::string date;
    std::uint32_t portId = 0;
    std::uint16_t hardwareId = 0;
    std::array<std::optional<std::uint8_t>, 256> cells{};
};

std::string FormatEepromDump(const EepromDump& dump);

// Reads a dump back, strictly: the header, and every address 0..255 once,
// each value given both ways alike. false with the reason (line number
// first) when the text is anything else.
bool ParseEepromDump(const std::string& text, EepromDump& dump, std::string& error);

// "5, 20-23, 40": addresses in order, runs of neighbours as ranges.
std::string AddressRanges(const std::vector<int>& addresses);

// The addresses of the cells that gave no value, as ranges.
std::string UnreadableRanges(const std::vector<EepromCell>& cells);

} // namespace vorlo::cli
