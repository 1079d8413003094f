/*
 * Each override hands its arguments, out-parameters and returned status unchanged to the driver
 * behind inner_. Handles are the inner driver's own, so they need no translation, and this layer
 * adds no lock or state to a call. A derived class does its own work in an override and then
 * continues through inner(), while calls it leaves alone take the direct path.
 */
#pragma once

#include "link/ftdi_driver.h"

#include <memory>

namespace vorlo {

// A driver that sits in front of another one and passes every call through.
// Decorators (a tap that watches, a stop that refuses) derive from it and
// override only the calls they change, so a call added to the driver
// interface is forwarded here once, not in every decorator.
class ForwardingDriver : public FtdiDriver {
public:
    // Borrows the driver: owned_ stays empty, so inner must outlive this object.
    explicit ForwardingDriver(FtdiDriver& inner) : inner_(&inner) {}
    // Relies on inner_ being declared before owned_: members are initialised in that order, so
    // get() runs before the move empties owned. The pointer must not be null, since calls
    // dereference inner_ unchecked.
    explicit ForwardingDriver(std::unique_ptr<FtdiDriver> owned) : inner_(owned.get()), owned_(std::move(owned)) {}

    FtStatus CreateDeviceInfoList(std::uint32_t& count) override { return inner_->CreateDeviceInfoList(count); }
    FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) override
    {
        return inner_->GetDeviceInfoDetail(index, type);
    }
    FtStatus Open(std::uint32_t index, FtHandle& handle) override { return inner_->Open(index, handle); }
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
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override
    {
        return inner_->Write(handle, data, count, written);
    }
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override
    {
        return inner_->Read(handle, buffer, count, got);
    }
    FtStatus GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                       std::uint32_t& events) override
    {
        return inner_->GetStatus(handle, rxQueue, txQueue, events);
    }
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override { return inner_->Purge(handle, mask); }
    FtStatus GetBitMode(FtHandle handle, std::uint8_t& levels) override { return inner_->GetBitMode(handle, levels); }
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override
    {
        return inner_->SetBitMode(handle, mask, mode);
    }
    // The interface has a default for this call that returns false, so without this override the
    // class would still compile but never pass the callback on.
    bool WatchDeviceChanges(std::function<void()> changed) override
    {
        return inner_->WatchDeviceChanges(std::move(changed));
    }
    // Also hides an interface default, whose empty text would replace the inner driver's reason.
    std::string LastErrorText(FtHandle handle) override { return inner_->LastErrorText(handle); }

    // Overrides continue through this; calling their own method again would recurse.
    FtdiDriver& inner() { return *inner_; }

private:
    FtdiDriver* inner_;
    // Set only by the owning constructor; frees the inner driver along with this object.
    std::unique_ptr<FtdiDriver> owned_;
};

} // namespace vorlo
