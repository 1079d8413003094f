#pragma once

#include "link/ftdi_driver.h"

#include <atomic>
#include <memory>

namespace vorlo {

// Passes every call to the real driver until stop is set (Ctrl-C, or a
// station that interrupts its running units). From then
// on the frame already on its way is answered (its reads go through), but no
// further bytes go out and the control lines stay as they are: the next write
// or line change fails, and reads after such a refusal return at once instead
// of waiting out their time-out. Closing is always allowed.
class InterruptibleDriver final : public FtdiDriver {
public:
    InterruptibleDriver(std::unique_ptr<FtdiDriver> inner, const std::atomic<bool>& stop)
        : inner_(std::move(inner)), stop_(&stop)
    {
    }

    FtStatus CreateDeviceInfoList(std::uint32_t& count) override { return inner_->CreateDeviceInfoList(count); }
    FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) override
    {
        return inner_->GetDeviceInfoDetail(index, type);
    }
    FtStatus Open(std::uint32_t index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override { return inner_->Close(handle); }
    FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) override
    {
        return inner_->ReadEE(handle, wordOffset, value);
    }
    FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) override { return inner_->SetBaudRate(handle, baud); }
    FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override
    {
        return inner_->SetDataCharacteristics(handle, wordLength, stopBits, parity);
    }
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow) override
    {
        return inner_->SetFlowControl(handle, flow);
    }
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return inner_->SetTimeouts(handle, readMs, writeMs);
    }
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                       std::uint32_t& events) override
    {
        return inner_->GetStatus(handle, rxQueue, txQueue, events);
    }
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override { return inner_->Purge(handle, mask); }
    FtStatus GetBitMode(FtHandle handle, std::uint8_t& levels) override { return inner_->GetBitMode(handle, levels); }
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;
    // Plug events are no exchange with the device: an interrupt stops none.
    bool WatchDeviceChanges(std::function<void()> changed) override
    {
        return inner_->WatchDeviceChanges(std::move(changed));
    }
    std::string LastErrorText(FtHandle handle) override { return inner_->LastErrorText(handle); }

private:
    bool Stopped();

    std::unique_ptr<FtdiDriver> inner_;
    const std::atomic<bool>* stop_;
    bool refused_ = false; // a write or line change was refused: nothing more is on its way
};

} // namespace vorlo
