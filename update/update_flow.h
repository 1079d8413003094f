#pragma once

#include "link/link_channel.h"
#include "link/link_env.h"
#include "update/bootloader_transfer.h"
#include "update/firmware_load.h"

#include <cstdint>
#include <functional>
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
// With echo.lossEnds, a command whose echo does not come at all is no
// command sent: the device that echoed a moment ago is gone (echoLost, and
// false without a log line).
bool EnterUpdateMode(LinkEnv& env, FtHandle handle, EchoRule echo = {}, bool* echoLost = nullptr);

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

// The transfer on a link of its own, opened on the adapter and closed after;
// false when that link did not open (nothing was sent).
bool FlashOnOwnLink(LinkEnv& env, KnownAdapter& adapter, const FirmwareImage& image, FlashView& view,
                    FlashResult& result, EchoRule echo = {});

// What a flash gets once the device waits in its bootloader.
struct ImageChoice {
    const FirmwareImage* image = nullptr; // what to flash; null: nothing (said by whoever chose)
    bool cancelled = false;               // nothing was chosen: the device is left in its bootloader
};

// One update of a device, as every front end runs it.
struct UpdateJob {
    LinkEnv& env;     // of the normal link
    FtHandle& link;   // the open normal link, or 0: 0 while the device waits in its bootloader, then the reopened one
    KnownAdapter& adapter;
    FlashView& view;
    // Called once the device is in its bootloader and its link is closed:
    // the image in memory, or a file the user chooses and the caller loads.
    std::function<ImageChoice()> chooseImage;
    // The transfer's own link logs here (null: env's log).
    LinkEnv* transferEnv = nullptr;
    // The device has just gone into its bootloader (before its link closes).
    std::function<void()> entered = {};
    // The user stopped it: the normal link is not opened again.
    std::function<bool()> interrupted = {};
    // The device already waits in its bootloader (a flash of it was cut
    // short, and it answers no register frame): no command goes out, the
    // normal link just closes for the transfer, which sends no block unless
    // a bootloader answers its connect.
    bool alreadyInBootloader = false;
    // For the command and the transfer.
    EchoRule echo = {};
};

enum class UpdateEnd {
    NoLink,        // no normal link to send the command on: nothing sent
    NotEntered,    // the command failed; the normal link is kept
    EchoLost,      // with the echo rule: the command's echo did not come; the normal link is kept
    Cancelled,     // nothing chosen; the device waits in its bootloader, no link open
    NoImage,       // the chosen image did not load
    LinkNotOpened, // the transfer's own link did not open
    Transferred,   // the transfer ran: see flash
};

struct UpdateResult {
    UpdateEnd end = UpdateEnd::NoLink;
    FlashResult flash; // meaningful when transferred
    bool Programmed() const { return end == UpdateEnd::Transferred && flash.outcome == FlashOutcome::Programmed; }
};

// "-> schalte Gerät in den Updatemodus !", the command on the normal link,
// that link closed for the bootloader, the image chosen, the transfer on a
// link of its own, then the normal link opened again (not after a cancel or
// an interruption).
UpdateResult RunUpdate(UpdateJob& job);

} // namespace vorlo
