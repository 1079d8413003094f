// "Update": the device into its bootloader, a HEX file chosen, flashed.

#include "app/FormMain.h"
#include "app/ui_seam.h"
#include "app/window_texts.h"
#include "common/translate.h"
#include "link/link_channel.h"
#include "update/update_flow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace vorlo {

namespace {

// PBM_SETBARCOLOR takes a COLORREF (0x00BBGGRR): 0x0000FF is red, 0xFF0000 blue.
void SetBarColour(QProgressBar* bar, const QColor& colour)
{
    QPalette pal = bar->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Highlight, colour);
    bar->setPalette(pal);
}

void SetBackground(QWidget* w, const QColor& colour, QPalette::ColorRole role)
{
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) pal.setColor(group, role, colour);
    w->setPalette(pal);
}

const QColor kClLime(0, 255, 0);
const QColor kClYellow(255, 255, 0);

// The transfer in the window: the red bar, the blinking label, one repaint
// per block attempt while the window stays closed to input.
class WindowFlashView final : public FlashView {
public:
    WindowFlashView(TForm1& form, UiSeam& ui) : form_(form), ui_(ui) {}

    void TransferStarted(int blocks) override
    {
        form_.pbAktiv->setRange(0, blocks);
        form_.pbAktiv->show();
        SetBarColour(form_.pbAktiv, QColor(255, 0, 0));
    }

    void BlockAttempt(int index, int) override
    {
        form_.pbAktiv->setValue(index);
        QCoreApplication::processEvents();
        form_.lblUpdate->setAutoFillBackground(true);
        SetBackground(form_.lblUpdate, index % 2 != 0 ? kClLime : kClYellow, QPalette::Window);
    }

    void TransferEnded(bool success) override
    {
        if (success) form_.SetComColour(TForm1::ComColour::Normal);
        form_.pbAktiv->hide();
        // Sending settings shows the bar later in this colour.
        SetBarColour(form_.pbAktiv, QColor(0, 0, 255));
    }

    void Beep(BeepKind kind) override { ui_.Beep(static_cast<unsigned>(kind)); }

private:
    TForm1& form_;
    UiSeam& ui_;
};

} // namespace

void TForm1::bbUpdateClick()
{
    if (WarningsEnabled &&
        !ui_.AskYesNo(this, QStringLiteral("Info"),
                      Q(Tr("ACHTUNG:\nDas Update wird auf eigene Gefahr durchgeführt.\n\nWird ein laufendes Update "
                           "unterbrochen,\nso ist das Gerät nicht mehr funktionsfähig!\n\nIch erkläre mich damit "
                           "einverstanden.\n"))))
        return;

    // A close meanwhile waits for the end: an interrupted transfer leaves
    // the device without firmware.
    ++exchangeDepth_;
    for (QWidget* w :
         std::initializer_list<QWidget*>{bbRead, bbSend, bbKal, bbTest, sbAbfrage, bbReadVersion, bInfo})
        w->setEnabled(false);
    bbUpdate->hide();
    lblUpdate->show();
    setEnabled(false);

    EnsureLinkOpen();
    WindowFlashView view(*this, ui_);
    KnownAdapter adapter{SelectedPortId, std::nullopt};
    FirmwareImage image;
    UpdateJob job{*link_, LinkHandle, adapter, view, [&] {
        ImageChoice choice;
        FileDialogRequest request;
        request.name = QStringLiteral("dlgOpenHex");
        request.filter = QString::fromUtf8(TrNoop("code (*.hex)")) + QStringLiteral("|*.hex");
        const QString path = ui_.ChooseFile(this, request);
        if (path.isEmpty()) {
            LogUpdateCancelled(*log_);
            choice.cancelled = true;
            return choice;
        }
        LogChosenFile(*log_, path.toStdString());
        emit FirmwareFileChosen(path);
        SetBackground(Memo1, kClYellow, QPalette::Base);
        // The whole window is closed to input while flashing, the log
        // with it; its lines must still read as text, not as greyed out.
        SetBackground(Memo1, Memo1->palette().color(QPalette::Active, QPalette::Text), QPalette::Text);
        if (LoadFirmwareImage(path.toStdString(), image, link_->log).ok()) choice.image = &image;
        return choice;
    }};
    if (RunUpdate(job).end == UpdateEnd::NotEntered) ui_.Beep(static_cast<unsigned>(BeepKind::Exclamation));
    DestroyFirmwareImage(image);

    lblUpdate->hide();
    bbUpdate->show();
    Memo1->setPalette(QPalette());
    setEnabled(true);
    --exchangeDepth_;
    if (closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

} // namespace vorlo
