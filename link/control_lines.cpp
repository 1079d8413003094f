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

namespace {
// One line change; on failure the call that failed and its status.
FtStatus ChangeLines(LinkEnv& env, FtHandle handle, std::uint8_t direction, std::uint8_t selector,
                     const char*& failedCall)
{
    std::uint8_t levels = 0;
    FtStatus st = env.driver.GetBitMode(handle, levels);
    if (st != ft::OK) {
        failedCall = "FT_GetBitMode";
        return st;
    }
    const std::uint8_t mask = CbusMask(direction, levels, selector);
    if (env.trace) env.trace->Cbus(handle, mask);
    st = env.driver.SetBitMode(handle, mask, ft::BITMODE_CBUS_BITBANG);
    if (st != ft::OK) failedCall = "FT_SetBitMode";
    return st;
}

// Runs one step of a sequence and keeps the first failure.
void Step(LinkEnv& env, FtHandle handle, std::uint8_t selector, LineSequenceResult& result)
{
    const char* call = nullptr;
    const FtStatus st = ChangeLines(env, handle, kAllOutputs, selector, call);
    if (st != ft::OK && result.ok()) {
        result.failedCall = call;
        result.status = st;
        result.driverText = env.driver.LastErrorText(handle);
    }
}

void WindowEnabled(LinkEnv& env, bool enabled)
{
    if (env.setWindowEnabled) env.setWindowEnabled(enabled);
}

// Both power-ups start alike: no clicks meanwhile, mode line low, supply off
// long enough for the device to lose its state.
void PowerOff(LinkEnv& env, FtHandle handle, LineSequenceResult& result)
{
    WindowEnabled(env, false);
    Step(env, handle, kModeLineLow, result);
    Step(env, handle, kPowerLineLow, result);
    LinkPause(env, handle, 500);
}
} // namespace

int SetCbusLines(LinkEnv& env, FtHandle handle, std::uint8_t direction, std::uint8_t selector)
{
    const char* call = nullptr;
    return ChangeLines(env, handle, direction, selector, call) == ft::OK ? 0 : -1;
}

// A failed line change does not stop the sequence: the window shows a device
// that did not power up as a missing reply to the next frame.
LineSequenceResult CommandModePowerUp(LinkEnv& env, FtHandle handle)
{
    LineSequenceResult result;
    PowerOff(env, handle, result);
    Step(env, handle, kModeLineHigh, result);
    Step(env, handle, kPowerLineHigh, result);
    LinkPause(env, handle, 250);
    Step(env, handle, kModeLineLow, result);
    LinkPurge(env, handle);
    WindowEnabled(env, true);
    LinkPause(env, handle, 50);
    return result;
}

LineSequenceResult OperatingModePowerUp(LinkEnv& env, FtHandle handle)
{
    LineSequenceResult result;
    PowerOff(env, handle, result);
    Step(env, handle, kPowerLineHigh, result);
    return result;
}

} // namespace vorlo
