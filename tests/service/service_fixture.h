#pragma once

#include "../link/link_fixture.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/read_all.h"
#include "sim/sim_driver.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vorlo::testing {

constexpr std::uint32_t kServicePort = 305419896;

// A device powered up in command mode on an open link, with the given device
// keys (settings, references, faults, ...).
struct ServiceDevice {
    explicit ServiceDevice(const std::string& deviceKeys = "") : w(OneAdapter("", deviceKeys))
    {
        h = OpenLink(*w.env, kServicePort, kLinkBaud);
        CommandModePowerUp(*w.env, h);
        w.log.Clear();
        skip_ = w.Events().size();
    }
    sim::SimDevice& Device() { return *static_cast<sim::SimDriver&>(*w.driver).Device(0); }
    std::uint8_t Eeprom(int address) { return Device().Memory()[static_cast<std::size_t>(address)]; }

    // The trace events since the power-up.
    std::vector<std::string> Events() const
    {
        const auto all = w.Events();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(skip_, all.size())), all.end());
    }

    // The frames written, as "tx .." trace events, without the echo reads.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> tx;
        for (const auto& e : Events())
            if (e.rfind("tx ", 0) == 0) tx.push_back(e.substr(3));
        return tx;
    }

    // The read-all as a front end without a display runs it.
    ReadAllResult ReadAll()
    {
        ReadAllResult r = ReadAllExchange(*w.env, h, false);
        if (!r.ok) LogReadAllFailure(w.log);
        return r;
    }

    SimWorld w;
    FtHandle h = 0;

private:
    std::size_t skip_ = 0;
};

} // namespace vorlo::testing
