/*
 * Open, Write and SetBitMode check the shared stop flag before forwarding; the first refusal
 * latches refused_, which Read then tests.
 */
#include "link/interruptible_driver.h"

namespace vorlo {

bool InterruptibleDriver::Stopped()
{
    if (!stop_->load()) return false;
    refused_ = true;
    return true;
}

FtStatus InterruptibleDriver::Open(std::uint32_t index, FtHandle& handle)
{
    if (Stopped()) return ft::DEVICE_NOT_OPENED;
    return inner().Open(index, handle);
}

FtStatus InterruptibleDriver::Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count,
                                    std::uint32_t& written)
{
    written = 0;
    if (Stopped()) return ft::IO_ERROR;
    return inner().Write(handle, data, count, written);
}

FtStatus InterruptibleDriver::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got)
{
    got = 0;
    // Tests refused_ and not the flag: if stop is set between a write and its read, that read
    // still reaches the inner driver.
    if (refused_) return ft::IO_ERROR;
    return inner().Read(handle, buffer, count, got);
}

FtStatus InterruptibleDriver::SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode)
{
    if (Stopped()) return ft::IO_ERROR;
    return inner().SetBitMode(handle, mask, mode);
}

} // namespace vorlo
