#include "cli/cli_main.h"

#include "cli/cli_context.h"
#include "cli/command_line.h"
#include "cli/multi_port.h"
#include "cli/operation_recording.h"
#include "cli/settings_output.h"
#include "common/translate.h"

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

    const ParsedCommandLine line = ParseCommandLine(argc, argv, out, err);
    if (line.finished) return line.status;
    const GlobalOptions& opts = line.options;
    const Command& command = *line.command;

    if (command.onEachPort && (opts.allPorts || opts.ports.size() > 1))
        return RunOnPorts(opts, command, line.args, out, err);
    int status = kExitOk;
    {
        RunRecords history(opts, command, err);
        OperationRecording recording(history, command, line.args, out, err);
        CliContext ctx(recording.Watched(opts), recording.out(), recording.err());
        status = command.run(ctx, line.args);
        if (status != kExitOk && ctx.UsageFault()) status = kExitUsage;
        recording.Finish(status, opts.portId);
        if (ctx.Json()) out << DumpJson(ctx.JsonDocument(status)) << "\n";
    }
    // A result that never reached its reader (a full disk, a closed pipe)
    // is no success.
    out.flush();
    if (status == kExitOk && !out) {
        err << "vorlo " << command.name << ": " << Tr("Ausgabe konnte nicht geschrieben werden") << "\n";
        return kExitDeviceFailure;
    }
    return status;
}

} // namespace vorlo::cli
