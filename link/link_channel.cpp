#include "link/link_channel.h"

#include "link/adapters.h"

#include <vector>

namespace vorlo {

namespace {
// At 2400 baud the longest frame drains in well under half a second; an
// adapter that keeps reporting a full queue (pulled mid-write, wedged driver)
// must not hold the program.
constexpr double kCloseDrainLimitMs = 2000.0;
constexpr double kCloseDrainPollMs = 10.0;
constexpr double kClosePauseMs = 150.0;

// The register protocol's settings on a freshly opened adapter.
FtHandle Configured(LinkEnv& env, FtHandle h, std::uint32_t portId, std::uint32_t baud)
{
    // Failures of the configuration calls are deliberately not examined: the
    // link is used regardless and a broken one shows as a missing reply.
    env.driver.SetBaudRate(h, baud);
    env.driver.SetDataCharacteristics(h, ft::BITS_8, ft::STOP_BITS_1, ft::PARITY_NONE);
    env.driver.SetFlowControl(h, ft::FLOW_NONE);
    env.driver.SetTimeouts(h, kReadTimeoutMs, 0);
    if (env.trace) {
        env.trace->Bind(h, portId);
        env.trace->Open(h);
    }
    return h;
}

// The handle of the adapter at index when it carries portId; 0 otherwise
// (the list changed, the adapter left or is held).
FtHandle OpenAt(LinkEnv& env, std::uint32_t index, std::uint32_t portId)
{
    FtHandle h = 0;
    if (env.driver.Open(index, h) != ft::OK || h == 0) return 0;
    std::uint16_t high = 0, low = 0;
    if (env.driver.ReadEE(h, kPortIdWordHigh, high) == ft::OK && env.driver.ReadEE(h, kPortIdWordLow, low) == ft::OK &&
        PortIdFromWords(high, low) == portId)
        return h;
    env.driver.Close(h);
    return 0;
}

} // namespace

FtHandle OpenLink(LinkEnv& env, std::uint32_t portId, std::uint32_t baud)
{
    KnownAdapter adapter{portId, std::nullopt};
    return OpenLink(env, adapter, baud);
}

FtHandle OpenLink(LinkEnv& env, KnownAdapter& adapter, std::uint32_t baud)
{
    if (adapter.driverIndex) {
        if (const FtHandle h = OpenAt(env, *adapter.driverIndex, adapter.portId))
            return Configured(env, h, adapter.portId, baud);
        adapter.driverIndex.reset();
    }
    std::vector<AdapterEntry> adapters;
    EnumerateAdapters(env.driver, env.openLimit, adapters);
    const AdapterEntry* entry = nullptr;
    for (const auto& a : adapters) {
        if (a.portId == adapter.portId) {
            entry = &a;
            break;
        }
    }
    if (entry == nullptr) return 0;

    FtHandle h = 0;
    if (env.driver.Open(entry->driverIndex, h) != ft::OK || h == 0) return 0;
    adapter.driverIndex = entry->driverIndex;
    return Configured(env, h, adapter.portId, baud);
}

FtStatus CloseLink(LinkEnv& env, FtHandle handle)
{
    const double giveUpAt = env.clock.NowMs() + kCloseDrainLimitMs;
    for (;;) {
        std::uint32_t rx = 0, tx = 0, events = 0;
        if (env.driver.GetStatus(handle, rx, tx, events) != ft::OK || tx == 0) break;
        if (env.clock.NowMs() >= giveUpAt) break;
        env.clock.SleepMs(kCloseDrainPollMs);
    }
    LinkPause(env, handle, kClosePauseMs);
    const FtStatus st = env.driver.Close(handle);
    if (env.trace) {
        env.trace->Close(handle);
        env.trace->Unbind(handle);
    }
    return st;
}

int LinkWrite(LinkEnv& env, FtHandle handle, const std::uint8_t* data, std::uint32_t count)
{
    std::uint32_t written = 0;
    const FtStatus st = env.driver.Write(handle, data, count, written);
    if (env.trace) env.trace->Tx(handle, data, written <= count ? written : count);
    if (written != count) return -2;
    if (st != ft::OK) return -1;
    return 0;
}

int LinkRead(LinkEnv& env, FtHandle handle, std::uint8_t* buffer, std::uint32_t count)
{
    std::uint32_t got = 0;
    const FtStatus st = env.driver.Read(handle, buffer, count, got);
    if (got > count) got = count; // never trust a driver to stay inside the buffer
    if (env.trace) {
        env.trace->Rx(handle, buffer, got);
        if (st == ft::OK && got < count) env.trace->Timeout(handle, kReadTimeoutMs);
    }
    if (st != ft::OK) return -1;
    return static_cast<int>(got);
}

void LinkPause(LinkEnv& env, FtHandle handle, double ms)
{
    if (env.trace) env.trace->Pause(handle, ms);
    env.clock.SleepMs(ms);
}

FtStatus LinkPurge(LinkEnv& env, FtHandle handle)
{
    constexpr std::uint32_t mask = ft::PURGE_RX | ft::PURGE_TX;
    if (env.trace) env.trace->Purge(handle, mask);
    return env.driver.Purge(handle, mask);
}

} // namespace vorlo
