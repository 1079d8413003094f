#pragma once

#include "link/ftdi_driver.h"

#include <functional>

namespace vorlo::station {

// The driver as a unit's steps see it. The first read that comes back short
// (an exchange went unanswered, or half) asks at once whether the unit is
// still there; once it is known gone, nothing more goes out to whatever sits
// in the fixture now and every read returns at once with nothing, so the
// step ends within moments instead of after all its time-outs and retries.
// A unit still there gets its exchanges as before.
class PresenceGate final : public FtdiDriver {
public:
    // stillThere asks the unit on the driver beneath (not through the gate).
    PresenceGate(FtdiDriver& inner, std::function<bool(FtHandle)> stillThere)
        : inner_(inner), stillThere_(std::move(stillThere))
    {
    }

    bool Gone() const { return gone_; }

    FtStatus CreateDeviceInfoList(std::uint32_t& count) override { return inner_.CreateDeviceInfoList(count); }
    FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) override
    {
        return inner_.GetDeviceInfoDetail(index, type);
    }
    FtStatus Open(std::uint32_t index, FtHandle& handle) override { return inner_.Open(index, handle); }
    FtStatus Close(FtHandle handle) override { return inner_.Close(handle); }
    FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) override
    {
        return inner_.ReadEE(handle, wordOffset, value);
    }
    FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) override { return inner_.SetBaudRate(handle, baud); }
    FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override
    {
        return inner_.SetDataCharacteristics(handle, wordLength, stopBits, parity);
    }
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow) override { return inner_.SetFlowControl(handle, flow); }
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return inner_.SetTimeouts(handle, readMs, writeMs);
    }
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                       std::uint32_t& events) override
    {
        return inner_.GetStatus(handle, rxQueue, txQueue, events);
    }
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override { return inner_.Purge(handle, mask); }
    FtStatus GetBitMode(FtHandle handle, std::uint8_t& levels) override { return inner_.GetBitMode(handle, levels); }
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override
    {
        return inner_.SetBitMode(handle, mask, mode);
    }
    bool WatchDeviceChanges(std::function<void()> changed) override
    {
        return inner_.WatchDeviceChanges(std::move(changed));
    }
    std::string LastErrorText(FtHandle handle) override { return inner_.LastErrorText(handle); }

private:
    FtdiDriver& inner_;
    std::function<bool(FtHandle)> stillThere_;
    bool gone_ = false;
};

} // namespace vorlo::station
