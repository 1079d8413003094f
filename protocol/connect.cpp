/*
 * Brings an open link into command mode, identifies the device and later puts it back into
 * operating mode. ConnectDevice powers up first, then IdentifyDevice makes one exchange; an empty
 * result means a failure that is already logged. The handle is not closed here, even on failure,
 * so that stays with the caller.
 */
#include "protocol/connect.h"

#include "common/translate.h"
#include "link/control_lines.h"
#include "link/link_channel.h"

namespace vorlo {

void LogByteListing(LogSink& log, const std::uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i) log.Line(Format("#%d -> 0x%02X (%d)", i, bytes[i], bytes[i]));
}

std::optional<IdentityAnswer> IdentifyDevice(LinkEnv& env, FtHandle handle, bool dataOutput)
{
    std::uint8_t local[8] = {};
    SendFrame(env, handle, CMD_IDENTIFY, REG_COMMAND, local);
    const int n = ReadAnswer(env, handle, local, kIdentityLength);
    // A driver error returns -1 and takes this branch too.
    if (n < static_cast<int>(kIdentityLength)) {
        env.log.Line(Tr("NICHT verbunden(1) !"));
        return std::nullopt;
    }
    if (dataOutput) {
        env.log.Clear();
        // Listed before the sum is checked, so a damaged answer shows as well; the fifth byte, the
        // sum, is left out.
        LogByteListing(env.log, local, 4);
    }
    const auto answer = DecodeIdentityAnswer(local, n);
    if (!answer) {
        env.log.Line(Tr("NICHT verbunden(2) !"));
        return std::nullopt;
    }
    env.log.Line(Format(Tr("Mit Gerät verbunden. ID: %d").c_str(), static_cast<int>(answer->hardwareId)));
    return answer;
}

std::optional<IdentityAnswer> ConnectDevice(LinkEnv& env, FtHandle handle, bool dataOutput)
{
    CommandModePowerUp(env, handle);
    auto answer = IdentifyDevice(env, handle, dataOutput);
    if (answer) LinkPause(env, handle, 250);
    return answer;
}

LineSequenceResult DisconnectDevice(LinkEnv& env, FtHandle handle)
{
    const LineSequenceResult lines = OperatingModePowerUp(env, handle);
    env.log.Line(Tr("Verbindung getrennt, Gerät im Betriebsmodus !"));
    return lines;
}

} // namespace vorlo
