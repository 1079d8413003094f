#pragma once

#include "link/forwarding_driver.h"

#include <atomic>
#include <memory>

namespace vorlo {

// Passes every call to the real driver until stop is set (Ctrl-C, or a
// station that interrupts its running units). From then
// on the frame already on its way is answered (its reads go through), but no
// further bytes go out and the control lines stay as they are: the next write
// or line change fails, and reads after such a refusal return at once instead
// of waiting out their time-out. Closing is always allowed, and plug events
// are no exchange with the device: an interrupt stops neither.
class InterruptibleDriver final : public ForwardingDriver {
public:
    InterruptibleDriver(std::unique_ptr<FtdiDriver> inner, const std::atomic<bool>& stop)
        : ForwardingDriver(std::move(inner)), stop_(&stop)
    {
    }

    FtStatus Open(std::uint32_t index, FtHandle& handle) override;
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;

private:
    bool Stopped();

    const std::atomic<bool>* stop_;
    bool refused_ = false; // a write or line change was refused: nothing more is on its way
};

} // namespace vorlo
