#include "cli/cli_main.h"

#include "cli/cli_context.h"
#include "cli/cmd_station.h"
#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/multi_port.h"
#include "cli/operation_recording.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "history/postgres_url.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace vorlo::cli {

int Main(int argc, char** argv) { return Main(argc, argv, std::cout, std::cerr); }

int Main(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    // The language comes first, so that even usage errors speak it; an
    // unknown one is reported in German by the parser.
    const std::string language = PeekLanguage(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    SetupTranslation(argc > 0 ? argv[0] : nullptr, IsKnownLanguage(language) ? language : "de");

    ParsedCommandLine line = ParseCommandLine(argc, argv, out, err);
#ifndef _WIN32
    // What was parsed is copied: a password given on the command line
    // leaves the process title (ps, /proc/PID/cmdline) before any work.
    // (The Windows build has no PostgreSQL, and its arguments are a copy.)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        for (const auto& [at, length] : history::PgPasswordSpans(arg)) std::memset(argv[i] + at, '*', length);
    }
#endif
    if (line.finished) return line.status;
    GlobalOptions& opts = line.options;
    const Command& command = *line.command;
    opts.commandName = command.name;
    if (!line.args.action.empty()) opts.commandName += " " + line.args.action;
    const bool changesDevices = ChangesDevices(command, line.args);
    InterruptGuard interrupts(changesDevices);

    // The station runs every adapter itself, each slot on its own driver.
    if (std::string(command.name) == "station") return RunStationCommand(opts, command, line.args, out, err);

    const bool severalPorts = opts.allPorts || opts.ports.size() > 1;
    if (command.onEachPort && severalPorts) {
        // Nobody can answer a question for several devices: say so once,
        // before any device is touched, not once per device.
        if (changesDevices && !line.args.yes) {
            const std::string message = Format(
                Tr("mehrere Adapter: %s ändert die Geräte und braucht --yes, nichts wurde geändert").c_str(),
                opts.commandName.c_str());
            err << "vorlo " << opts.commandName << ": " << message << "\n";
            if (opts.json)
                out << DumpJson({{"ok", false},
                                 {"exitStatus", kExitUsage},
                                 {"error", {{"code", std::string(ErrorCodeName(ErrorCode::Usage))}, {"message", message}}},
                                 {"log", {"vorlo " + opts.commandName + ": " + message}}})
                    << "\n";
            return kExitUsage;
        }
        return RunOnPorts(opts, command, line.args, out, err);
    }
    int status = kExitOk;
    {
        RunRecords history(opts, command, err);
        OperationRecording recording(history, command, line.args, out, err);
        CliContext ctx(recording.Watched(opts), recording.out(), recording.err());
        status = ctx.Finish(command.run(ctx, line.args));
        // The result is said once its record is stored (or kept).
        status = recording.Finish(status, ctx, opts.portId);
        if (status != kExitOk && ctx.failure())
            history.SetClosingLine("vorlo " + opts.commandName + ": " + ctx.failure()->message);
        if (ctx.Json()) out << DumpJson(recording.WithHistory(ctx.JsonDocument(status))) << "\n";
    }
    // A result that never reached its reader (a full disk) is no success.
    // A device change that was made stays a success: what could not be
    // printed is dropped. A reader that left on purpose (head) is no failure.
    out.flush();
    if (status == kExitOk && !out && !changesDevices && !ReaderLeft()) {
        err << "vorlo " << command.name << ": " << Tr("Ausgabe konnte nicht geschrieben werden") << "\n";
        return kExitDeviceFailure;
    }
    return status;
}

} // namespace vorlo::cli
