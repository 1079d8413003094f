#pragma once

#include "link/link_env.h"

#include <cstdint>
#include <string>

namespace vorlo {

// Change selectors: high nibble picks which of CBUS0..3 change, low nibble
// gives their new levels. CBUS2 powers the device, CBUS3 picks its start mode.
constexpr std::uint8_t kModeLineLow = 0x80;
constexpr std::uint8_t kPowerLineLow = 0x40;
constexpr std::uint8_t kModeLineHigh = 0x88;
constexpr std::uint8_t kPowerLineHigh = 0x44;
constexpr std::uint8_t kAllOutputs = 0x0F;

// The CBUS bit-bang mask for a direction nibble, present levels and selector.
std::uint8_t CbusMask(std::uint8_t direction, std::uint8_t levels, std::uint8_t selector);

// 0, or -1 when reading or setting the bit mode fails.
int SetCbusLines(LinkEnv& env, FtHandle handle, std::uint8_t direction, std::uint8_t selector);

// The outcome of a power-up sequence: the first driver call that failed, if
// any. The sequence runs to its end either way (the window relies on that);
// a caller that must tell the truth about the device's mode looks here.
struct LineSequenceResult {
    const char* failedCall = nullptr; // "FT_GetBitMode" or "FT_SetBitMode"
    FtStatus status = ft::OK;         // what that call returned
    std::string driverText;           // the driver's own reason, if it has one
    bool ok() const { return failedCall == nullptr; }
};

// Power-cycles the device into command mode (mode line high at power-up),
// purges the driver buffers and leaves it ready for register frames.
LineSequenceResult CommandModePowerUp(LinkEnv& env, FtHandle handle);

// Power-cycles the device into operating mode. The caller enables the window
// again once its messages are written.
LineSequenceResult OperatingModePowerUp(LinkEnv& env, FtHandle handle);

} // namespace vorlo
