// The LED group: one row per device state, a column per colour channel and
// per LED row, the three brightness sliders and the blink interval.

#include "app/FormMain.h"
#include "app/window_texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace vorlo {

namespace {

constexpr const char* kStateRows[8] = {
    TrNoop("Taster Ein->"), TrNoop("Taster Aus->"), TrNoop("Ausgang Ein->"),
    TrNoop("Ausgang Aus->"), TrNoop("Eingang#1->"),  TrNoop("Eingang#2->"),
    TrNoop("EIN->"),         TrNoop("<Blink>"),
};

// Column lefts in the group; the check boxes are only their indicator wide.
constexpr int kColourX[3] = {92, 106, 120};
constexpr int kRowX[2] = {137, 151};
constexpr int kSliderX[3] = {185, 200, 215};
constexpr int kBoxWidth = 14;
constexpr int kSliderWidth = 14;
constexpr int kFirstRowY = 46;
constexpr int kRowPitch = 19;

int RowY(int k) { return kFirstRowY + k * kRowPitch; }

QLabel* Label(QWidget* parent, const QString& name, const char* msgid, QRect r, Qt::Alignment align)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(r);
    l->setAlignment(align);
    SetCaption(l, msgid);
    return l;
}

} // namespace

void TForm1::BuildLedGroup()
{
    gbLED = new QGroupBox(page_);
    gbLED->setObjectName(QStringLiteral("gbLED"));
    gbLED->setGeometry(8, 368, 233, 225);
    SetCaption(gbLED, TrNoop("LED"));
    // The matrix is dense; a slightly smaller face keeps the row texts whole.
    QFont f = gbLED->font();
    f.setPixelSize(11);
    gbLED->setFont(f);

    // Column headings.
    const char* colourHeads[3] = {TrNoop("R"), TrNoop("G"), TrNoop("B")};
    for (int c = 0; c < 3; ++c)
        Label(gbLED, QStringLiteral("lblColour%1").arg(c + 1), colourHeads[c],
              QRect(kColourX[c], 28, kBoxWidth, 16), Qt::AlignCenter);
    const char* rowHints[2] = {TrNoop("LED-Reihe 1 aktiv"), TrNoop("LED-Reihe 2 aktiv")};
    for (int r = 0; r < 2; ++r) {
        auto* head = new QLabel(QString::number(r + 1), gbLED);
        head->setObjectName(QStringLiteral("lblRow%1").arg(r + 1));
        head->setGeometry(kRowX[r], 28, kBoxWidth, 16);
        head->setAlignment(Qt::AlignCenter);
        SetHint(head, rowHints[r]);
    }

    // What each column's boxes stand for, for screen readers.
    const char* colourNames[3] = {TrNoop("LED rot"), TrNoop("LED grün"), TrNoop("LED blau")};

    // State rows.
    for (int k = 0; k < 8; ++k) {
        Label(gbLED, QStringLiteral("lblState%1").arg(k), kStateRows[k],
              QRect(2, RowY(k), kColourX[0] - 3, 17), Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < 3; ++c) {
            auto* box = new QCheckBox(gbLED);
            box->setObjectName(QStringLiteral("cbLED%1_%2").arg(c + 1).arg(k));
            box->setGeometry(kColourX[c] + 1, RowY(k), kBoxWidth, 17);
            SetGridName(box, kStateRows[k], colourNames[c]);
            cbLED[static_cast<size_t>(c)][static_cast<size_t>(k)] = box;
        }
        if (k == 7) continue; // the blink row has no LED-row columns
        for (int r = 0; r < 2; ++r) {
            auto* box = new QCheckBox(gbLED);
            box->setObjectName(QStringLiteral("cb%1_%2on").arg(r + 1).arg(k));
            box->setGeometry(kRowX[r] + 1, RowY(k), kBoxWidth, 17);
            SetHint(box, rowHints[r]);
            SetGridName(box, kStateRows[k], rowHints[r]);
            cbRow[static_cast<size_t>(r)][static_cast<size_t>(k)] = box;
        }
    }

    // Blink interval beside the "<Blink>" row, where the LED-row columns end.
    edBlink = new QLineEdit(gbLED);
    edBlink->setObjectName(QStringLiteral("edBlink"));
    edBlink->setGeometry(kRowX[0] - 2, RowY(7) - 2, 32, 21);
    edBlink->setReadOnly(true);
    edBlink->setTextMargins(0, 0, 0, 0);
    SetHint(edBlink, TrNoop("Intervall der Blinkzeit"));
    udBlink = new UpDown(1, 25, 1, gbLED);
    udBlink->setObjectName(QStringLiteral("udBlink"));
    udBlink->setGeometry(kRowX[0] + 31, RowY(7) - 4, 13, 25);
    SetHint(udBlink, TrNoop("Blinkzeit"));

    // Brightness: level 1 at the top beside "max", level 4 at the bottom
    // beside "min".
    const int sliderLeft = kSliderX[0] - 2;
    const int sliderSpan = kSliderX[2] + kSliderWidth - sliderLeft + 2;
    // Free room to the left above the matrix: wider fonts (Windows') still fit
    // "Brightness" at a readable size.
    Label(gbLED, QStringLiteral("lblHelligkeit"), TrNoop("Helligkeit"),
          QRect(sliderLeft - 26, 12, 231 - (sliderLeft - 26), 16), Qt::AlignCenter);
    Label(gbLED, QStringLiteral("lblMax"), TrNoop("max"), QRect(sliderLeft, 28, sliderSpan, 16),
          Qt::AlignCenter);
    const char* sliderNames[3] = {"tbLED1", "tbLED2", "tbLED3"};
    for (int c = 0; c < 3; ++c) {
        auto* s = new QSlider(Qt::Vertical, gbLED);
        s->setObjectName(QString::fromLatin1(sliderNames[c]));
        s->setGeometry(kSliderX[c], RowY(0), kSliderWidth, RowY(6) + 17 - RowY(0));
        s->setRange(1, 4);
        s->setPageStep(1);
        s->setValue(1);
        s->setInvertedAppearance(true);
        s->setInvertedControls(true);
        s->setTickPosition(QSlider::NoTicks);
        SetGridName(s, TrNoop("Helligkeit"), colourNames[c]);
        tbLED[static_cast<size_t>(c)] = s;
    }
    Label(gbLED, QStringLiteral("lblMin"), TrNoop("min"), QRect(sliderLeft, RowY(7), sliderSpan, 16),
          Qt::AlignCenter);
}

} // namespace vorlo
