// Continuous polling and the output test that rides on it.

#include "app/FormMain.h"
#include "service/output_test.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace vorlo {

void TForm1::SetPollingLock(bool locked)
{
    const bool enable = !locked;
    // The order is the window's: each control in turn.
    if (locked) {
        if (OutputTestRun.OutputTestState == 0) bbTest->setEnabled(false);
    } else {
        bbTest->setEnabled(true);
    }
    bbRead->setEnabled(enable);
    if (locked) bbSend->setEnabled(false);
    else if (LastReadOk) bbSend->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{bbLoad, bbSave, bbUpdate, bbConnect, bbDisconnect, bInfo,
                                                      gbVersion, gbOff, gbOn, rgTaster, rgAusgang, gbLED, gbDongle,
                                                      bbKal, udDynamisch, rgVibration, rgReaction, Memo1})
        w->setEnabled(enable);
}

void TForm1::sbAbfrageClick()
{
    if (sbAbfrage->isChecked()) {
        QuietRead = true;
        ReadAll();
        // Whatever the read did: a failed one has already raised the button
        // and stopped the timer, and the next tick tries again.
        SetPollingLock(true);
        Timer1->start();
        emit PollingStarted();
    } else {
        OutputTestRun.OutputTestState = 0;
        Timer1->stop();
        SetPollingLock(false);
        emit PollingStopped();
    }
}

void TForm1::Timer1Timer()
{
    bbRead->setEnabled(true);
    const ReadAllResult r = ReadAll();
    bbRead->setEnabled(false);
    const StatusRecord record = r.ok ? DecodeStatusRecord(r.raw.data()) : StatusRecord{};
    if (r.ok) emit PolledRecord(record);
    const std::uint8_t bits = record.statusBits;
    if (OutputTestTick(OutputTestRun, LastReadOk, bits, *log_) != OutputTickVerdict::None) bbTestClick();
}

void TForm1::bbTestClick()
{
    if (OutputTestRun.OutputTestState != 0) {
        EndOutputTest(OutputTestRun, *log_);
        sbAbfrage->setChecked(false);
        sbAbfrageClick();
    } else {
        StartOutputTest(OutputTestRun, *log_);
        sbAbfrage->setChecked(true);
        sbAbfrageClick();
    }
}

} // namespace vorlo
