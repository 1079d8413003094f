// Service functions on the main window: calibration, calibration record and
// version mapping. The operations themselves live in service/.

#include "app/FormMain.h"
#include "app/ui_seam.h"
#include "app/window_texts.h"
#include "common/translate.h"
#include "service/calibration.h"
#include "service/calibration_record.h"
#include "service/version_mapping.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace vorlo {

namespace {

// The byte of the edit's first character (Windows-1252 and Latin-1 agree on
// letters); 0 for an empty edit.
std::uint8_t MarkByte(const QLineEdit* edit)
{
    const QString text = edit->text();
    if (text.isEmpty()) return 0;
    const char16_t c = text.at(0).unicode();
    return c <= 0xFF ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?');
}

} // namespace

void TForm1::ConnectServiceHandlers()
{
    connect(bbKal, &QToolButton::clicked, this, &TForm1::bbKalClick);
    connect(bInfo, &QPushButton::clicked, this, &TForm1::bInfoClick);
    connect(bbReadVersion, &QToolButton::clicked, this, &TForm1::bbReadVersionClick);
    connect(sbAbfrage, &QToolButton::clicked, this, &TForm1::sbAbfrageClick);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(bbTest, &QToolButton::clicked, this, &TForm1::bbTestClick);
}

void TForm1::SetVersionColour(VersionColour colour)
{
    versionColour_ = colour;
    QPalette pal = gbVersion->palette();
    const QColor face = QApplication::palette().color(QPalette::Button);
    pal.setColor(QPalette::Window, colour == VersionColour::Yellow ? QColor(255, 255, 0) : face);
    gbVersion->setPalette(pal);
    gbVersion->setAutoFillBackground(true);
}

void TForm1::bbKalClick()
{
    if (WarningsEnabled &&
        !ui_.AskYesNo(this, QStringLiteral("Info"),
                      Q(Tr("ACHTUNG:\nSoll der Abgleich der Referenzwerte durchgeführt werden?\n"))))
        return;
    if (!LetWindowThrough()) return;
    bbKal->setEnabled(false);
    CalibrationHooks hooks;
    hooks.readAll = [this] {
        QuietRead = true;
        return ReadAll();
    };
    // What the window shows after the read is what counts, as the user sees it.
    hooks.reactionIndex = [this](const ReadAllResult&) { return rgReaction->ItemIndex(); };
    hooks.ensureLink = [this] {
        EnsureLinkOpen();
        return LinkHandle;
    };
    hooks.today = Today;
    ++exchangeDepth_;
    readAllRepaints_ = false;
    RunCalibration(*link_, hooks, TesterMark{MarkByte(edP1), MarkByte(edP2), MarkByte(edP3)});
    readAllRepaints_ = true;
    --exchangeDepth_;
    bbKal->setEnabled(true);
    if (closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::bInfoClick()
{
    // Works on the link as the connect left it; a closed link makes every
    // read fail, which the record then shows.
    ReadCalibrationRecord(*link_, LinkHandle);
}

void TForm1::bbReadVersionClick()
{
    bbReadVersion->setEnabled(false);
    if (!LetWindowThrough()) return;
    EnsureLinkOpen();
    // The button stays disabled until the next connect enables it.
    if (LinkHandle == 0) return;
    const VersionMapping m = ReadVersionMapping(*link_, LinkHandle);
    if (m.answer) {
        ShowVersionLabels(m.answer->firmwareVersion, m.answer->hardwareId, m.answer->requiredManagerVersion);
        SetVersionColour(m.ok() ? VersionColour::Normal : VersionColour::Yellow);
    } else {
        lblVersion->setText(QStringLiteral("V?.?"));
        lblWVer->setText(QStringLiteral("V?.?"));
        lblID->setText(QStringLiteral("ID:?"));
        // A garbled answer beeps; a missing one does not.
        if (m.outcome == VersionOutcome::WrongSum) ui_.Beep(kWarningBeep);
    }
    bbReadVersion->setEnabled(true);
}

} // namespace vorlo
