#pragma once

#include "link/link_env.h"
#include "update/bootloader_transfer.h"
#include "update/firmware_load.h"

#include <cstdint>
#include <string>

namespace vorlo {

// The steps of an update that both front ends share. The window adds its
// consent question, file dialog and control states around them, the CLI its
// own.

// "-> schalte Gerät in den Updatemodus !"
void LogEnteringUpdate(LogSink& log);

// CMD_ENTER_UPDATE on the open link: frame, echo, one answer byte. Neither the
// echo nor the answer's value count, and an answer that does not come is
// taken as the bootloader having started; only a failed read of the answer
// (a driver error) is a failure, logged "-> AUFRUF Updatemodus
// FEHLGESCHLAGEN!". The caller beeps and keeps the link.
bool EnterUpdateMode(LinkEnv& env, FtHandle handle);

// Closes the normal link for the transfer and says the device now waits in
// its bootloader.
void CloseLinkForUpdate(LinkEnv& env, FtHandle handle);

// The dialog was cancelled: the device stays in its bootloader.
void LogUpdateCancelled(LogSink& log);

// The chosen file, between empty lines.
void LogChosenFile(LogSink& log, const std::string& path);

struct FlashJobResult {
    LoadReport load;
    bool linkOpened = false; // the transfer's own link
    FlashResult flash;       // meaningful only when the link opened
    bool Programmed() const
    {
        return load.ok() && linkOpened && flash.outcome == FlashOutcome::Programmed;
    }
};

// The flash job: loads the file, opens a link of its own on portId, runs
// the transfer on it, closes it, releases the image.
FlashJobResult FlashFromFile(LinkEnv& env, std::uint32_t portId, const std::string& path, FlashView& view);

} // namespace vorlo
