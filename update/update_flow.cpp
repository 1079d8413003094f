/*
 * Holds the update steps in calling order: switch the device over, close the normal link, then
 * load and flash a file on a fresh link. Progress goes to the log, while FlashFromFile also
 * returns what each stage achieved.
 */
#include "update/update_flow.h"

#include "common/translate.h"
#include "link/link_channel.h"
#include "protocol/frames.h"

namespace vorlo {

void LogEnteringUpdate(LogSink& log) { log.Line(Tr("-> schalte Gerät in den Updatemodus !")); }

bool EnterUpdateMode(LinkEnv& env, FtHandle handle)
{
    std::uint8_t echo[kEchoLength] = {};
    SendFrame(env, handle, CMD_ENTER_UPDATE, REG_COMMAND, echo);
    std::uint8_t answer = 0;
    if (ReadAnswer(env, handle, &answer, kUpdateReplyLength) < 0) {
        env.log.Line(Tr("-> AUFRUF Updatemodus FEHLGESCHLAGEN!"));
        return false;
    }
    return true;
}

// The handle is spent after this; FlashFromFile opens its own.
void CloseLinkForUpdate(LinkEnv& env, FtHandle handle)
{
    CloseLink(env, handle);
    env.log.Line("");
    env.log.Line(Tr("Gerät ist im Updatemodus!"));
}

void LogUpdateCancelled(LogSink& log)
{
    log.Line(Tr("ABBRUCH des Updatevorganges!"));
    log.Line(Tr("Gerät ist noch im Updatemodus! Verlassen durch Ausschalten!"));
}

void LogChosenFile(LogSink& log, const std::string& path)
{
    log.Line("");
    log.Line(path);
    log.Line("");
}

FlashJobResult FlashFromFile(LinkEnv& env, std::uint32_t portId, const std::string& path, FlashView& view)
{
    FlashJobResult r;
    FirmwareImage image;
    r.load = LoadFirmwareImage(path, image, env.log);
    // The file is read before the port is opened, so a bad file never reaches the bootloader.
    if (r.load.ok()) {
        const FtHandle link = OpenLink(env, portId, kLinkBaud);
        r.linkOpened = link != 0;
        if (r.linkOpened) {
            r.flash = FlashFirmwareImage(env, link, image, view);
            CloseLink(env, link);
        }
    }
    // Runs on every path, since a load that failed midway may already have filled the buffers.
    DestroyFirmwareImage(image);
    return r;
}

} // namespace vorlo
