#include "link/control_lines.h"

#include "link/link_channel.h"

namespace vorlo {

std::uint8_t CbusMask(std::uint8_t direction, std::uint8_t levels, std::uint8_t selector)
{
    for (int n = 0; n < 4; ++n) {
        if (selector & (0x10 << n)) {
            if (selector & (1 << n))
                levels = static_cast<std::uint8_t>(levels | (1 << n));
            else
                levels = static_cast<std::uint8_t>(levels & ~(1 << n));
        }
    }
    return static_cast<std::uint8_t>((direction << 4) + (levels % 16));
}

int SetCbusLines(LinkEnv& env, FtHandle handle, std::uint8_t direction, std::uint8_t selector)
{
    std::uint8_t levels = 0;
    if (env.driver.GetBitMode(handle, levels) != ft::OK) return -1;
    const std::uint8_t mask = CbusMask(direction, levels, selector);
    if (env.trace) env.trace->Cbus(handle, mask);
    if (env.driver.SetBitMode(handle, mask, ft::BITMODE_CBUS_BITBANG) != ft::OK) return -1;
    return 0;
}

namespace {
void WindowEnabled(LinkEnv& env, bool enabled)
{
    if (env.setWindowEnabled) env.setWindowEnabled(enabled);
}

// Both power-ups start alike: no clicks meanwhile, mode line low, supply off
// long enough for the device to lose its state.
void PowerOff(LinkEnv& env, FtHandle handle)
{
    WindowEnabled(env, false);
    SetCbusLines(env, handle, kAllOutputs, kModeLineLow);
    SetCbusLines(env, handle, kAllOutputs, kPowerLineLow);
    LinkPause(env, handle, 500);
}
} // namespace

// Failures of the line changes are not checked here: a device that did not
// power up shows as a missing reply to the next frame.
void CommandModePowerUp(LinkEnv& env, FtHandle handle)
{
    PowerOff(env, handle);
    SetCbusLines(env, handle, kAllOutputs, kModeLineHigh);
    SetCbusLines(env, handle, kAllOutputs, kPowerLineHigh);
    LinkPause(env, handle, 250);
    SetCbusLines(env, handle, kAllOutputs, kModeLineLow);
    LinkPurge(env, handle);
    WindowEnabled(env, true);
    LinkPause(env, handle, 50);
}

void OperatingModePowerUp(LinkEnv& env, FtHandle handle)
{
    PowerOff(env, handle);
    SetCbusLines(env, handle, kAllOutputs, kPowerLineHigh);
}

} // namespace vorlo
