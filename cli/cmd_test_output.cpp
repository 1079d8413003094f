/*
 * Runs the output test on one device: after a successful first read, each poll feeds the status
 * bits to the test until it gives a verdict or the polling ends. Verdict and poll outcome together
 * pick the exit status, which is success only for a switched output.
 */
#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/poll_loop.h"
#include "common/translate.h"
#include "protocol/status_record.h"
#include "service/output_test.h"
#include "service/polling.h"

#include <ostream>

namespace vorlo::cli {

int RunTestOutput(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "test-output")) return kExitDeviceFailure;
    LogSink& log = session.env().log;
    OutputTest test;
    StartOutputTest(test, log);
    // The test ends on the tick after the last one that counts.
    const int seconds = static_cast<int>((kOutputTestLastTick + 2) * kPollIntervalMs / 1000.0);
    log.Line(Format(Tr("Jetzt den Taster betätigen: der Ausgang muss innerhalb von etwa %d Sekunden umschalten.").c_str(),
                    seconds));
    OutputTickVerdict verdict = OutputTickVerdict::None;
    // A failed read goes in as a tick with zero bits and r.ok false, so the test judges it;
    // returning true keeps the polling going.
    const PollOutcome outcome = PollDevice(session, [&](int, const ReadAllResult& r) {
        verdict = OutputTestTick(test, r.ok, r.ok ? DecodeStatusRecord(r.raw.data()).statusBits : 0, log);
        return verdict == OutputTickVerdict::None;
    });
    if (verdict != OutputTickVerdict::None || outcome.interrupted) EndOutputTest(test, log);
    // A verdict outranks a read failure.
    if (outcome.readFailed && verdict == OutputTickVerdict::None)
        return ctx.Fail(ErrorCode::NoAnswer, Tr("Abfrage nach einem Lesefehler beendet, Ausgangstest ohne Ergebnis"));
    if (verdict == OutputTickVerdict::TimedOut)
        return ctx.Fail(ErrorCode::Failed, Tr("der Ausgang hat in der Wartezeit nicht umgeschaltet"));
    return verdict == OutputTickVerdict::Switched ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
