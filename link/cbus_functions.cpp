#include "link/cbus_functions.h"

#include "link/ftdi_driver.h"

namespace vorlo {

namespace {
constexpr unsigned kFt232rIoMode = 0x0A;
constexpr unsigned kFtxIoMode = 0x08;
} // namespace

std::uint32_t CbusFunctionWord(std::uint32_t chipType)
{
    if (chipType == ft::DEVICE_232R) return 0x0A;
    if (chipType == ft::DEVICE_X_SERIES) return 0x0E;
    return 0;
}

bool CbusPinsAreIo(std::uint32_t chipType, std::uint16_t w)
{
    if (chipType == ft::DEVICE_232R) // one nibble per pin: CBUS2 bits 8-11, CBUS3 bits 12-15
        return ((w >> 8) & 0x0F) == kFt232rIoMode && ((w >> 12) & 0x0F) == kFt232rIoMode;
    if (chipType == ft::DEVICE_X_SERIES) // one byte per pin: CBUS2 low, CBUS3 high
        return (w & 0xFF) == kFtxIoMode && (w >> 8) == kFtxIoMode;
    return false;
}

} // namespace vorlo
