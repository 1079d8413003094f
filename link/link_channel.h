#pragma once

#include "link/link_env.h"

#include <cstdint>
#include <optional>

namespace vorlo {

// Handle of the opened adapter with the given PortId, configured for the
// register protocol (8N1, no flow control, 1500 ms read time-out); 0 when the
// adapter is not among the first 20 accepted ones or did not open.
FtHandle OpenLink(LinkEnv& env, std::uint32_t portId, std::uint32_t baud);

// An adapter by its PortId and, once an open found it, its place in the
// driver's list.
struct KnownAdapter {
    std::uint32_t portId = 0;
    std::optional<std::uint32_t> driverIndex;
};

// OpenLink for an adapter opened before: at its known place when the adapter
// there still carries its PortId (two EEPROM words, not a survey of every
// adapter of a station), else by the search, whose place it then remembers.
FtHandle OpenLink(LinkEnv& env, KnownAdapter& adapter, std::uint32_t baud);

// Waits (at most 2 s) for the transmit queue to drain, pauses 150 ms, closes.
FtStatus CloseLink(LinkEnv& env, FtHandle handle);

// 0; -1 on a driver error; -2 when the driver took another count (wins).
int LinkWrite(LinkEnv& env, FtHandle handle, const std::uint8_t* data, std::uint32_t count);

// Bytes read, 0 to count (short after the read time-out); -1 on a driver error.
int LinkRead(LinkEnv& env, FtHandle handle, std::uint8_t* buffer, std::uint32_t count);

// A fixed wait that shows in the wire trace.
void LinkPause(LinkEnv& env, FtHandle handle, double ms);

// Empties the driver's receive and transmit buffers.
FtStatus LinkPurge(LinkEnv& env, FtHandle handle);

} // namespace vorlo
