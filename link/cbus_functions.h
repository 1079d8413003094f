#pragma once

#include <cstdint>

namespace vorlo {

// CBUS bit-bang drives only pins that the adapter's own EEPROM sets to I/O
// mode. Both real-adapter backends read that setting once per link, so a
// badly set adapter is named instead of leaving a device that never answers.

// The EEPROM word that holds the CBUS2/CBUS3 functions: FT232R 0x0A, FT-X
// 0x0E; 0 for other chips.
std::uint32_t CbusFunctionWord(std::uint32_t chipType);

// Whether that word lets CBUS2 and CBUS3 be driven: FT232R nibbles 2 and 3
// are 0xA (I/O mode), FT-X bytes are 0x08.
bool CbusPinsAreIo(std::uint32_t chipType, std::uint16_t functionWord);

} // namespace vorlo
