#include "app/Unit2.h"

#include "app/FormMain.h"
#include "app/caption_fit.h"
#include "app/group_frame_style.h"
#include "app/icons.h"
#include "app/ui_seam.h"
#include "app/window_placement.h"
#include "app/window_texts.h"
#include "common/translate.h"
#include "service/eeprom_access.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vorlo {

namespace {

// A caption label, an edit and its up-down in one line of a group.
UpDown* NumberField(QGroupBox* group, const char* caption, const char* edit, const char* upDown,
                    int maximum, int y, QLineEdit*& editOut)
{
    auto* label = Put(new QLabel(group), "", 12, y + 4, 44, 17);
    SetCaption(label, caption);
    editOut = Put(new QLineEdit(group), edit, 58, y, 52, 24);
    auto* ud = Put(new UpDown(0, maximum, 0, group), upDown, 110, y, 17, 24);
    ud->Associate(editOut);
    return ud;
}

} // namespace

TForm2::TForm2(TForm1& main, QWidget* parent) : QWidget(parent), main_(main)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(425, 189);
    setWindowIcon(icons::App());
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    SetCaption(this, TrNoop("EEprom"));

    gbWrite = Put(new QGroupBox(this), "gbWrite", 8, 8, 201, 173);
    SetCaption(gbWrite, TrNoop("WriteEEprom"));
    udAdress = NumberField(gbWrite, TrNoop("Adress"), "edAdress", "udAdress", 253, 28, edAdress);
    udData = NumberField(gbWrite, TrNoop("Data"), "edData", "udData", 255, 64, edData);
    bWrite = Put(new QPushButton(gbWrite), "bWrite", 12, 120, 115, 33);
    SetCaption(bWrite, TrNoop("Write"));

    GroupBox1 = Put(new QGroupBox(this), "GroupBox1", 216, 8, 201, 173);
    SetCaption(GroupBox1, TrNoop("ReadEEprom"));
    udAdrStart = NumberField(GroupBox1, TrNoop("from"), "edAdrStart", "udAdrStart", 255, 28, edAdrStart);
    udAdrEnd = NumberField(GroupBox1, TrNoop("to"), "edAdrEnd", "udAdrEnd", 255, 64, edAdrEnd);
    bRead = Put(new QPushButton(GroupBox1), "bRead", 12, 120, 115, 33);
    SetCaption(bRead, TrNoop("Read"));

    connect(bWrite, &QPushButton::clicked, this, &TForm2::bWriteClick);
    connect(bRead, &QPushButton::clicked, this, &TForm2::bReadClick);
    connect(udAdrStart, &UpDown::Clicked, this, &TForm2::udAdrStartClick);

    // The texts follow the language the main window has chosen.
    TranslateWindow(this);
    DrawTitlesOnFrames(this);
    // Fitted as the main window's are: a translated caption wider than its
    // place gets a smaller face, not cut off.
    FitCaptions(this, 10);
    // Centred as the main window is, and never with its title bar off a
    // small screen.
    PlaceOnScreen(this);
}

void TForm2::udAdrStartClick()
{
    // Stepping the start makes a one-address range, the common case.
    udAdrEnd->SetPosition(udAdrStart->Position());
}

void TForm2::bWriteClick()
{
    // Patching a single cell can break the device, so this always asks,
    // whatever the prompts preference says.
    if (!main_.Ui().AskYesNo(
            this, QStringLiteral("Info"),
            Q(Tr("ACHTUNG:\nSoll das EEprom an der angegebenen Adresse überschrieben werden?\n"))))
        return;
    main_.EnsureLinkOpen();
    if (main_.LinkHandle == 0) return;
    bWrite->setEnabled(false);
    WriteEepromByte(main_.Link(), main_.LinkHandle, static_cast<std::uint8_t>(udAdress->Position()),
                    static_cast<std::uint8_t>(udData->Position()));
    bWrite->setEnabled(true);
}

void TForm2::bReadClick()
{
    main_.EnsureLinkOpen();
    if (main_.LinkHandle == 0) return;
    bRead->setEnabled(false);
    main_.Log().Clear();
    ReadEepromRange(main_.Link(), main_.LinkHandle, udAdrStart->Position(), udAdrEnd->Position());
    bRead->setEnabled(true);
}

} // namespace vorlo
