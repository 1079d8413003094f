#include "station/presence_gate.h"

namespace vorlo::station {

FtStatus PresenceGate::Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    // Whatever is in the fixture now is not the unit the step began with.
    if (gone_) return ft::IO_ERROR;
    return inner().Write(handle, data, count, written);
}

FtStatus PresenceGate::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got)
{
    got = 0;
    if (gone_) return ft::OK;
    const FtStatus st = inner().Read(handle, buffer, count, got);
    if (st == ft::OK && got < count && !stillThere_(handle)) gone_ = true;
    return st;
}

} // namespace vorlo::station
