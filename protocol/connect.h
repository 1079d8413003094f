#pragma once

#include "link/control_lines.h"
#include "link/link_env.h"
#include "protocol/frames.h"

#include <optional>

namespace vorlo {

// The identify exchange of the connect, after the power-up: sends
// CMD_IDENTIFY, reads echo and answer, logs "NICHT verbunden(1) !" for a short
// answer and "NICHT verbunden(2) !" for a wrong sum, else the connect line.
// With dataOutput the log is cleared and the four data bytes are listed first.
std::optional<IdentityAnswer> IdentifyDevice(LinkEnv& env, FtHandle handle, bool dataOutput);

// The connect as a whole on an open link: power-up in command mode, then
// IdentifyDevice, then the 250 ms pause before the first read-all.
std::optional<IdentityAnswer> ConnectDevice(LinkEnv& env, FtHandle handle, bool dataOutput);

// The disconnect: power-up in operating mode and its log line. The window
// writes the line whatever the control lines did; the result says whether
// they really moved.
LineSequenceResult DisconnectDevice(LinkEnv& env, FtHandle handle);

// "#%d -> 0x%02X (%d)" lines for bytes 0..count-1.
void LogByteListing(LogSink& log, const std::uint8_t* bytes, int count);

} // namespace vorlo
