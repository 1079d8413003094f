#pragma once

#include "link/forwarding_driver.h"

#include <functional>

namespace vorlo::station {

// The driver as a unit's steps see it. The first read that comes back short
// (an exchange went unanswered, or half) asks at once whether the unit is
// still there; once it is known gone, nothing more goes out to whatever sits
// in the fixture now and every read returns at once with nothing, so the
// step ends within moments instead of after all its time-outs and retries.
// A unit still there gets its exchanges as before.
class PresenceGate final : public ForwardingDriver {
public:
    // stillThere asks the unit on the driver beneath (not through the gate).
    PresenceGate(FtdiDriver& inner, std::function<bool(FtHandle)> stillThere)
        : ForwardingDriver(inner), stillThere_(std::move(stillThere))
    {
    }

    bool Gone() const { return gone_; }

    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;

private:
    std::function<bool(FtHandle)> stillThere_;
    bool gone_ = false;
};

} // namespace vorlo::station
