#include "service/output_test.h"

#include "common/translate.h"
#include "protocol/status_record.h"

namespace vorlo {

void StartOutputTest(OutputTest& test, LogSink& log)
{
    test.OutputTestState = 1;
    test.OutputTestTicks = 0;
    log.Clear();
    log.Line(Tr("Ausgangstest ist gestartet"));
}

void EndOutputTest(OutputTest& test, LogSink& log)
{
    test.OutputTestState = 0;
    log.Line(Tr("Ausgangstest ist beendet"));
}

OutputTickVerdict OutputTestTick(OutputTest& test, bool lastReadOk, std::uint8_t statusBits, LogSink& log)
{
    if (test.OutputTestState == 0) return OutputTickVerdict::None;
    // Ticks count whether or not their read-all got a record, and the time-out
    // is looked at before the output: a change in the 39th tick is too late.
    if (test.OutputTestTicks++ > kOutputTestLastTick) {
        log.Line(Tr("Timeout..."));
        return OutputTickVerdict::TimedOut;
    }
    if (!lastReadOk) return OutputTickVerdict::None;
    const bool on = (statusBits & status_bit::Output) != 0;
    if (test.OutputTestState == 1) {
        test.OutputTestStartLevel = on;
        log.Line(on ? Tr("Ausgang ist EIN, warte auf AUS...") : Tr("Ausgang ist AUS, warte auf EIN..."));
        test.OutputTestState = 2;
        return OutputTickVerdict::None;
    }
    if (on != test.OutputTestStartLevel) {
        log.Line(Tr("Ausgang hat umgeschaltet !"));
        log.Line(Tr("---------OK---------"));
        return OutputTickVerdict::Switched;
    }
    return OutputTickVerdict::None;
}

} // namespace vorlo
