/*
 * Maps a numeric chip type to a display name. The pointers refer to string literals, so a caller
 * never frees them, and a value without its own case gives "?".
 */
#include "link/adapter_details.h"

#include "link/ftdi_driver.h"

namespace vorlo {

const char* ChipTypeName(std::uint32_t chipType)
{
    switch (chipType) {
    case ft::DEVICE_BM: return "FT232BM";
    case ft::DEVICE_AM: return "FT232AM";
    case ft::DEVICE_100AX: return "FT100AX";
    case ft::DEVICE_2232C: return "FT2232C";
    case ft::DEVICE_232R: return "FT232R";
    case ft::DEVICE_2232H: return "FT2232H";
    case ft::DEVICE_4232H: return "FT4232H";
    case ft::DEVICE_232H: return "FT232H";
    case ft::DEVICE_X_SERIES: return "FT-X";
    default: return "?";
    }
}

} // namespace vorlo
