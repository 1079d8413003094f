#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/device_session.h"
#include "cli/flash_progress.h"
#include "cli/image_summary.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"
#include "common/translate.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
#include "update/block_frame.h"
#include "update/hex_trailer.h"
#include "update/update_flow.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace vorlo::cli {

namespace {

bool Confirmed(CliContext& ctx)
{
    return ctx.Confirm(Tr("ACHTUNG:\nDas Update wird auf eigene Gefahr durchgeführt.\n\nWird ein laufendes "
                          "Update unterbrochen,\nso ist das Gerät nicht mehr funktionsfähig!\n\nIch erkläre mich "
                          "damit einverstanden.\n"));
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) {
        std::string t = l;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        s += t + "\n";
    }
    return s;
}

// The file as a flash would send it. Returns the block count, or -1 after
// the failure has been reported.
int CheckImageFile(CliContext& ctx, const std::string& path)
{
    const FirmwareFileCheck check = CheckFirmwareFile(path);
    if (!check.ok) return ctx.Fail(check.code, check.message), -1;
    return check.blocks;
}

nlohmann::ordered_json FlashJson(const UpdateResult& job, const FlashProgress& progress, int blocks)
{
    nlohmann::ordered_json j;
    j["blocks"] = job.end == UpdateEnd::Transferred ? job.flash.blocks : blocks;
    j["attempts"] = job.flash.attempts;
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    for (const auto& [block, attempts] : progress.AttemptsPerBlock())
        if (attempts > 1) failed.push_back({{"block", block}, {"attempts", attempts}});
    j["failedBlocks"] = failed;
    j["result"] = job.Programmed() ? "programmed" : Interrupted() ? "interrupted" : "failed";
    return j;
}

} // namespace

int RunFlash(CliContext& ctx, const CommandArgs& args)
{
    const std::string& path = args.file;
    const bool yes = args.yes;
    // The file is tried before the device is touched: a device sent into its
    // bootloader for a file that then fails to load would wait there until
    // it is switched off.
    const int blocks = CheckImageFile(ctx, path);
    if (blocks < 0) return kExitDeviceFailure;
    if (const HexTrailer t = FindHexTrailer(path); t.Any())
        ctx.err() << "vorlo flash: " << Format(Tr("Warnung: %s").c_str(), HexTrailerText(path, t).c_str()) << "\n";
    if (!yes && !Confirmed(ctx)) return ctx.Fail(ErrorCode::Failed, Tr("abgebrochen, nichts übertragen"));

    // The transfer opens its own link by PortId, as the window's does.
    const auto port = ctx.ChoosePort();
    if (!port) return kExitDeviceFailure;
    DeviceSession session(ctx);
    if (!session.ok()) return kExitDeviceFailure;
    LinkEnv& env = session.env();
    if (!LinesMoved(ctx, "flash", CommandModePowerUp(env, session.handle()), true)) return kExitDeviceFailure;
    const bool identified = IdentifyReported(session).has_value();
    // A device whose last flash was cut short waits in its bootloader, which
    // answers no register frame: the transfer goes to it directly, and no
    // block goes out unless a bootloader answers the transfer's connect.
    const bool maybeInBootloader = !identified && ctx.failure() && ctx.failure()->code == ErrorCode::NoAnswer;
    if (!identified && !maybeInBootloader) return kExitDeviceFailure;

    // While the bar runs the transfer's lines are kept, not printed; its
    // result (or the lines of the attempt that ended it) follows the bar.
    TransferLog transferLog;
    LinkEnv transferEnv{env.driver, env.clock, transferLog, env.trace, {}};
    transferEnv.openLimit = env.openLimit;
    const bool terminal = IsTerminal(ctx.out());
    FlashProgress progress(ctx.out(), env.clock, terminal, &transferLog);
    FirmwareImage image;
    FtHandle link = session.handle();
    KnownAdapter adapter{*port, std::nullopt};
    UpdateJob update{env, link, adapter, progress,
                     [&] {
                         std::error_code ec;
                         const auto full = std::filesystem::absolute(path, ec);
                         LogChosenFile(env.log, ec ? path : full.string());
                         ImageChoice choice;
                         if (LoadFirmwareImage(path, image, transferLog).ok()) choice.image = &image;
                         return choice;
                     },
                     &transferEnv,
                     [&] {
                         // From here the device waits in its bootloader until a flash ends.
                         ctx.SetInterruptHint(Format(Tr("das Gerät wartet in seinem Bootloader; vorlo flash %s erneut "
                                                        "ausführen stellt es wieder her")
                                                         .c_str(),
                                                     path.c_str()));
                         session.Release();
                     },
                     // Not after Ctrl-C: nothing more goes to the device then.
                     [] { return Interrupted(); },
                     maybeInBootloader};
    const UpdateResult job = RunUpdate(update);
    DestroyFirmwareImage(image);
    if (job.end == UpdateEnd::NotEntered) {
        ctx.NoteFailure(ErrorCode::BootloaderRefused);
        return kExitDeviceFailure;
    }
    progress.Finish();
    if (Interrupted()) {
        // The refused block is no fault of the device; the closing line says what happened.
    } else if (job.end == UpdateEnd::Transferred && job.flash.outcome == FlashOutcome::Error) {
        for (std::size_t i = transferLog.attemptStart; i < transferLog.lines.size(); ++i)
            env.log.Line(transferLog.lines[i]);
        ctx.NoteFailure(ErrorCode::BootloaderRefused);
    } else if (job.end == UpdateEnd::NoImage) {
        ctx.Fail(ErrorCode::BadFile, Joined(transferLog.lines));
    } else if (job.end == UpdateEnd::LinkNotOpened) {
        ctx.Fail(ErrorCode::AdapterBusy,
                 Format(Tr("Adapter mit port-ID %lu nicht gefunden oder nicht zu öffnen").c_str(),
                        static_cast<unsigned long>(*port)));
    } else {
        for (const auto& l : transferLog.lines) env.log.Line(l);
    }
    ctx.SetResult(FlashJson(job, progress, blocks));

    // The normal link again, as the window leaves it; the next command opens
    // its own.
    if (link != 0) CloseLink(env, link);
    // The normal link again, as the window leaves it; the next command opens
    // its own. Not after Ctrl-C: nothing more goes to the device then.
    return job.Programmed() ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
