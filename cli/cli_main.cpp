#include "cli/cli_main.h"

#include "cli/cli_context.h"
#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/multi_port.h"
#include "cli/operation_recording.h"
#include "common/translate.h"
#include "history/postgres_url.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace vorlo::cli {

int Main(int argc, char** argv)
{
    // The whole program: the command's guard takes the signals while it
    // runs and gives them back ignored, so that once the status is settled
    // (a station writing its last records) a signal can no longer turn it
    // into 130 on the way out.
    IgnoreStopSignals();
    return Main(argc, argv, std::cout, std::cerr);
}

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
    opts.commandName = command.Words(line.args);
    opts.changesDevices = command.ChangesDevice(line.args);
    InterruptGuard interrupts(opts.changesDevices);

    if (command.reach == Reach::EachPort && (opts.allPorts || opts.ports.size() > 1))
        return RunOnPorts(opts, command, line.args, out, err);
    RunRecords history(opts, command, err);
    OperationRecording recording(history, command, line.args, out, err);
    CliContext ctx(recording.Watched(opts), recording.out(), recording.err());
    ctx.PrintsTo(out);
    if (command.reach == Reach::OwnAdapters) ctx.UseRecorder(history.recorder());
    const int status = ctx.Finish(command.run(ctx, line.args),
                                  [&](int settled) { return recording.Finish(settled, ctx, opts.portId); });
    if (status != kExitOk && ctx.failure())
        history.SetClosingLine("vorlo " + opts.commandName + ": " + ctx.failure()->message, ctx.failure()->shown);
    return status;
}

} // namespace vorlo::cli
