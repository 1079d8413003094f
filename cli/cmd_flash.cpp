#include "cli/cli_context.h"
#include "cli/terminal.h"
#include "cli/device_session.h"
#include "cli/flash_progress.h"
#include "cli/image_summary.h"
#include "common/translate.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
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

} // namespace

int RunFlash(CliContext& ctx, const CommandArgs& args)
{
    const std::string& path = args.file;
    const bool yes = args.yes;
    // The file is tried before the device is touched: a device sent into its
    // bootloader for a file that then fails to load would wait there until
    // it is switched off.
    {
        FirmwareImage image;
        MemoryLog loaderLog;
        const LoadReport report = LoadFirmwareImage(path, image, loaderLog);
        DestroyFirmwareImage(image);
        if (!report.ok()) {
            PrintLoadFailure(ctx.err(), "flash", Joined(loaderLog.lines), report);
            return kExitDeviceFailure;
        }
    }
    if (!yes && !Confirmed(ctx)) {
        ctx.err() << "vorlo flash: " << Tr("abgebrochen, nichts übertragen") << "\n";
        return kExitDeviceFailure;
    }

    // The transfer opens its own link by PortId, as the window's does.
    const auto port = ctx.ChoosePort();
    if (!port) return kExitDeviceFailure;
    DeviceSession session(ctx);
    if (!session.ok()) return kExitDeviceFailure;
    LinkEnv& env = session.env();
    CommandModePowerUp(env, session.handle());
    if (!IdentifyDevice(env, session.handle(), false)) return kExitDeviceFailure;

    LogEnteringUpdate(env.log);
    if (!EnterUpdateMode(env, session.handle())) return kExitDeviceFailure;
    CloseLinkForUpdate(env, session.Release());
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    LogChosenFile(env.log, ec ? path : full.string());

    // While the bar runs the transfer's lines are kept, not printed; its
    // result (or the lines of the attempt that ended it) follows the bar.
    TransferLog transferLog;
    LinkEnv transferEnv{env.driver, env.clock, transferLog, env.trace, {}};
    const bool terminal = IsTerminal(ctx.out());
    FlashProgress progress(ctx.out(), env.clock, terminal, &transferLog);
    const FlashJobResult job = FlashFromFile(transferEnv, *port, path, progress);
    progress.Finish();
    if (job.load.ok() && job.flash.outcome == FlashOutcome::Error && job.linkOpened) {
        for (std::size_t i = transferLog.attemptStart; i < transferLog.lines.size(); ++i)
            env.log.Line(transferLog.lines[i]);
    } else if (!job.load.ok()) {
        ctx.err() << "vorlo flash: " << Joined(transferLog.lines);
    } else if (!job.linkOpened) {
        ctx.err() << "vorlo flash: "
                  << Format(Tr("Adapter mit port-ID %lu nicht gefunden oder nicht zu öffnen").c_str(),
                            static_cast<unsigned long>(*port))
                  << "\n";
    } else {
        for (const auto& l : transferLog.lines) env.log.Line(l);
    }

    // The normal link again, as the window leaves it; the next command opens
    // its own.
    const FtHandle reopened = OpenLink(env, *port, kLinkBaud);
    if (reopened != 0) CloseLink(env, reopened);
    return job.Programmed() ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
