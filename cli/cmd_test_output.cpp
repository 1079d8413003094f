#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/poll_loop.h"
#include "common/translate.h"
#include "protocol/status_record.h"
#include "service/output_test.h"

#include <ostream>

namespace vorlo::cli {

int RunTestOutput(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "test-output")) return kExitDeviceFailure;
    LogSink& log = session.env().log;
    OutputTest test;
    StartOutputTest(test, log);
    OutputTickVerdict verdict = OutputTickVerdict::None;
    const PollOutcome outcome = PollDevice(session, [&](int, const ReadAllResult& r) {
        verdict = OutputTestTick(test, r.ok, r.ok ? DecodeStatusRecord(r.raw.data()).statusBits : 0, log);
        return verdict == OutputTickVerdict::None;
    });
    if (verdict != OutputTickVerdict::None || outcome.interrupted) EndOutputTest(test, log);
    if (outcome.readFailed && verdict == OutputTickVerdict::None)
        ctx.err() << "vorlo test-output: " << Tr("Abfrage nach einem Lesefehler beendet, Ausgangstest ohne Ergebnis")
                  << "\n";
    return verdict == OutputTickVerdict::Switched ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
