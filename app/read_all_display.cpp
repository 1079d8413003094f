// "Auslesen": the read-all and everything it shows.

#include "app/FormMain.h"
#include "app/ui_seam.h"
#include "app/window_texts.h"
#include "common/translate.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace vorlo {

ReadAllResult TForm1::ReadAll()
{
    bbRead->setEnabled(false);
    LastReadOk = false;
    // Let the button repaint before the window blocks on the line.
    if (readAllRepaints_) {
        ++exchangeDepth_;
        QCoreApplication::processEvents();
        --exchangeDepth_;
    }
    if (closePending_) {
        // The user closed the window meanwhile; finish that instead.
        QuietRead = false;
        VerifyRead = false;
        QTimer::singleShot(0, this, &QWidget::close);
        return {};
    }
    EnsureLinkOpen();

    const ReadAllResult r = ReadAllExchange(*link_, LinkHandle, DataOutput);
    if (r.rawCount > 0)
        std::copy_n(r.raw.begin(), r.rawCount, DeviceBuffer.begin() + kReceiveArea);
    // With no link there was no attempt to re-enable after; the button must
    // not stay dead for the rest of the run.
    bbRead->setEnabled(true);

    if (r.ok) {
        SetComColour(ComColour::Lime);
        if (!VerifyRead) ShowStatusRecord(DecodeStatusRecord(r.raw.data()));
        LastReadOk = true;
    } else {
        ReadAllFailed();
    }
    QuietRead = false;
    VerifyRead = false;
    return r;
}

void TForm1::bbReadClick() { ReadAll(); }

void TForm1::ReadAllFailed()
{
    LogReadAllFailure(*log_);
    lblVersion->setText(QStringLiteral("V?.?"));
    lblID->setText(QStringLiteral("ID:?"));
    ui_.Beep(kWarningBeep);
    const bool polling = Timer1->isActive();
    Timer1->stop();
    // Raising the button must not run its handler: the controls that
    // polling locked stay locked until the user presses it twice.
    {
        const QSignalBlocker quiet(sbAbfrage);
        sbAbfrage->setChecked(false);
    }
    // Polling has ended all the same, for whatever follows it.
    if (polling) emit PollingStopped();
}

void TForm1::ShowLevelBar(const StatusRecord& r)
{
    const LevelBarRange bar = ComputeLevelBar(r, cbDeltaTast->isChecked());
    // The bar refuses a maximum below its minimum and a minimum above its
    // maximum; the second pass lands the new range whatever the old one was.
    for (int pass = 0; pass < 2; ++pass) {
        tbLevel->SetMaximum(bar.maximum);
        tbLevel->SetMinimum(bar.minimum);
        tbLevel->SetPosition(bar.position);
        tbLevel->SetSelStart(bar.selStart);
        tbLevel->SetSelEnd(bar.selEnd);
    }
}

void TForm1::ShowStatusRecord(const StatusRecord& r)
{
    ShowVersionLabels(r.firmwareVersion, r.hardwareId, r.requiredManagerVersion);
    if (AdminMode) {
        lblValues->setText(QString::fromStdString(ValuesLine(r)));
        edCountFF->setVisible(true);
        edCountFF->setText(QString::number(r.counter));
    }
    const auto bit = [&](std::uint8_t b) { return (r.statusBits & b) != 0; };
    imgI1->setVisible(bit(status_bit::Input1));
    imgI2->setVisible(bit(status_bit::Input2));
    imgL1->setVisible(bit(status_bit::LedRed));
    imgL1ws->setVisible(!bit(status_bit::LedRed));
    imgL2->setVisible(bit(status_bit::LedGreen));
    imgL2ws->setVisible(!bit(status_bit::LedGreen));
    imgL3->setVisible(bit(status_bit::LedBlue));
    imgL3ws->setVisible(!bit(status_bit::LedBlue));
    imgT->setVisible(bit(status_bit::Button));
    imgQ->setVisible(bit(status_bit::Output));
    ShowLevelBar(r);

    SetBlock(r.settings);
    SetFormA();

    if (!Timer1->isActive() && !QuietRead) {
        log_->Line(Tr("Gerät wurde ausgelesen!"));
        if (r.NeedsCalibration()) log_->Line(Tr("Gerät muss kalibriert werden !!!"));
        edComment->setText(Q(Tr("Ausgelesene Werte Nr.")) + QString::number(ReadCounter));
        ++ReadCounter;
    }
    if (!sbAbfrage->isChecked()) bbSend->setEnabled(true);
}

} // namespace vorlo
