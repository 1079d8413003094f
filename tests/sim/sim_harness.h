#pragma once

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "link/link_env.h"
#include "sim/sim_driver.h"
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlo::sim::test {

// 10 bits per byte at 2400 baud.
constexpr double kByteMs = 10.0 * 1000.0 / 2400.0;

// A simulator on virtual time behind the link functions, as the tool uses it.
class SimHarness {
public:
    // Empty text: the built-in default scenario.
    explicit SimHarness(const std::string& scenarioJson = "")
    {
        LoadResult r = scenarioJson.empty() ? LoadSimulator("", clock)
                                            : LoadSimulatorFromText(scenarioJson, clock);
        if (!r.driver) throw std::runtime_error("scenario did not load: " + r.error);
        driver = std::move(r.driver);
        env = std::make_unique<LinkEnv>(LinkEnv{*driver, clock, log, nullptr, {}});
    }

    // A scenario file with its state file, as --sim-state runs it.
    explicit SimHarness(const SimOptions& options)
    {
        LoadResult r = LoadSimulator(options, clock);
        if (!r.driver) throw std::runtime_error("scenario did not load: " + r.error);
        driver = std::move(r.driver);
        env = std::make_unique<LinkEnv>(LinkEnv{*driver, clock, log, nullptr, {}});
    }

    SimDriver& Sim() { return static_cast<SimDriver&>(*driver); }
    SimDevice& Device(std::size_t adapter = 0) { return *Sim().Device(adapter); }
    double Now() const { return clock.NowMs(); }

    // OpenLink on the PortId of the first accepted adapter.
    FtHandle Open()
    {
        std::vector<AdapterEntry> list;
        EnumerateAdapters(*driver, kOpenLimit, list);
        if (list.empty()) return 0;
        handle = OpenLink(*env, list.front().portId, kLinkBaud);
        return handle;
    }

    // Open and power the device up in command mode, as the connect does.
    FtHandle Connect()
    {
        Open();
        CommandModePowerUp(*env, handle);
        return handle;
    }

    void Write(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(LinkWrite(*env, handle, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
    }

    // One read of up to count bytes, as LinkRead returns them.
    std::vector<std::uint8_t> Read(std::uint32_t count)
    {
        std::vector<std::uint8_t> buf(count);
        const int n = LinkRead(*env, handle, buf.data(), count);
        buf.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return buf;
    }

    // Everything that arrives within one read time-out after writing bytes.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& bytes)
    {
        Write(bytes);
        return Read(512);
    }

    VirtualClock clock;
    NullLog log;
    std::unique_ptr<FtdiDriver> driver;
    std::unique_ptr<LinkEnv> env;
    FtHandle handle = 0;
};

inline std::vector<std::uint8_t> Frame(std::uint8_t value, std::uint8_t reg)
{
    return {value, reg, static_cast<std::uint8_t>(value + reg)};
}

inline std::uint8_t Sum(const std::vector<std::uint8_t>& b, std::size_t count)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < count; ++i) s += b[i];
    return static_cast<std::uint8_t>(s);
}

inline std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A one-adapter scenario whose device takes the given extra keys.
inline std::string DeviceScenario(const std::string& deviceKeys)
{
    return R"({"adapters": [{"chipType": 5, "portId": 7, "device": {
        "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1],
        "references": [15000, 15200, 15400], "tester": "ABK")" +
           (deviceKeys.empty() ? std::string() : ", " + deviceKeys) + "}}]}";
}

} // namespace vorlo::sim::test
