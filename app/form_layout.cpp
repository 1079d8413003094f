// The main window's controls at their design places. The design was made at
// 120 dpi; its pixels are taken as logical pixels here, so the window keeps
// its proportions on any screen.

#include "app/FormMain.h"
#include "app/icons.h"
#include "app/window_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace vorlo {

namespace {

// The place is relative to the parent, not to the page: tbLevel at 8, 18 inside gbPegel, which
// itself sits at 8, 8, ends up at 16, 26 on the page. Moving a group therefore moves what it
// holds.
QGroupBox* Group(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    auto* g = Put(new QGroupBox(parent), name, x, y, w, h);
    SetCaption(g, caption);
    return g;
}

// The order of items fixes the index of each button, and SetItemIndex and Button use that index,
// so reordering the list changes what an index means.
RadioGroup* Radios(QWidget* parent, const char* name, const char* caption,
                   std::initializer_list<const char*> items, int x, int y, int w, int h)
{
    QStringList texts;
    // The captions hold umlauts and ß as UTF-8 bytes, which a Latin-1 conversion would garble.
    for (const char* item : items) texts << QString::fromUtf8(item);
    auto* rg = Put(new RadioGroup(texts, parent), name, x, y, w, h);
    SetCaption(rg, caption);
    // Second pass over the same list: each button gets its source text through SetCaption as well,
    // so i must stay in step with the order used to build the group.
    int i = 0;
    for (const char* item : items) SetCaption(rg->Button(i++), item);
    return rg;
}

QLineEdit* ValueEdit(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* e = Put(new QLineEdit(parent), name, x, y, w, h);
    // The value texts are written by the handlers, never typed.
    e->setReadOnly(true);
    e->setText(QStringLiteral("0"));
    return e;
}

// A null caption is for buttons that show only their icon; the callers that pass one also pass
// ToolButtonIconOnly.
BitButton* Button(QWidget* parent, const char* name, const QIcon& icon, const char* caption,
                  int x, int y, int w, int h, Qt::ToolButtonStyle style)
{
    auto* b = Put(new BitButton(icon, parent), name, x, y, w, h);
    if (caption != nullptr) SetCaption(b, caption);
    b->setToolButtonStyle(style);
    return b;
}

// A status picture is drawn when its label is first shown: they all start
// hidden, and a session without a device never shows one.
class PictureOnShow final : public QObject {
public:
    // The label is the parent, so a picture that is never shown takes its filter and drawing
    // function with it when the label is destroyed.
    PictureOnShow(QLabel* label, std::function<QPixmap()> draw) : QObject(label), draw_(std::move(draw))
    {
        label->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // The filter goes first, so that later Show events no longer reach this object and the
            // drawing is made once per label.
            watched->removeEventFilter(this);
            // An event filter runs before the label handles the event itself, so the picture is in
            // place before the first paint. The cast holds because the constructor installs the
            // filter on a QLabel and nowhere else.
            static_cast<QLabel*>(watched)->setPixmap(draw_());
            // A plain delete would destroy the object while its own eventFilter is still running.
            deleteLater();
        }
        // The event is only observed; returning true would keep the Show event from the label.
        return false;
    }

private:
    std::function<QPixmap()> draw_;
};

// One drawing for every label that shows the same picture.
std::function<QPixmap()> DrawnOnce(std::function<QPixmap()> draw)
{
    // Copying a std::function copies its lambda, but the copies share this one pixmap through the
    // pointer. With a pixmap held by value, each label's copy would draw its own.
    auto drawn = std::make_shared<QPixmap>();
    return [draw = std::move(draw), drawn] {
        // A null pixmap stands for "not drawn yet", so a draw function that returns a null one is
        // called again the next time.
        if (drawn->isNull()) *drawn = draw();
        return *drawn;
    };
}

QLabel* Picture(QWidget* parent, const char* name, std::function<QPixmap()> draw, int x, int y, int w, int h)
{
    auto* l = Put(new QLabel(parent), name, x, y, w, h);
    // No pointer is kept, because the object belongs to the label and deletes itself after the
    // first show.
    new PictureOnShow(l, std::move(draw));
    l->setScaledContents(true);
    l->setAttribute(Qt::WA_TranslucentBackground);
    // A child hidden explicitly is not shown along with its parent. Without this, opening the
    // window would send Show to the label and draw the picture at once.
    l->hide();
    return l;
}

} // namespace

// Creates the controls and stores them in members that the handlers use, so it must run before any
// of those handlers and only once: a second call would build a second page and redirect the
// members to it. Groups come before the controls they hold, since each control takes its parent in
// its constructor.
void TForm1::BuildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    // Single border with system menu and minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The same size as the page below; the two have to change together, or the page is cut off or
    // leaves a margin.
    setFixedSize(772, 706);
    // The window icon is set at the loop's first turn (FormShowRest): the
    // frame can take it a moment later, the window's first picture cannot
    // wait for it to be drawn.
    QFont formFont = font();
    // The size has to be given in pixels: FitCaptions steps pixelSize down and skips a control
    // whose font is given in points. The controls made below inherit this face.
    formFont.setPixelSize(14);
    setFont(formFont);
    // Every control sits on one page of the design's size, so that a screen
    // too small for it can show the page scrolled (FitToScreen).
    QWidget* page = page_ = new QWidget(this);
    page->setObjectName(QStringLiteral("Page"));
    page->setGeometry(0, 0, 772, 706);

    const auto under = Qt::ToolButtonTextUnderIcon;

    // ---- level bar, values line, calibration and tester mark ----
    gbPegel = Group(page, "gbPegel", TrNoop("Taster/Schaltpegel"), 8, 8, 753, 97);
    tbLevel = Put(new LevelBar(14500, 16500, gbPegel), "tbLevel", 8, 18, 536, 38);
    tbLevel->setEnabled(false);
    lblValues = Put(new QLabel(QStringLiteral("0"), gbPegel), "lblValues", 14, 64, 530, 20);
    bbKal = Button(gbPegel, "bbKal", icons::Calibrate(), TrNoop("Kalibrieren (offen)"), 552, 16,
                   128, 73, under);
    SetHint(bbKal, TrNoop("Bezugswert (100%) für \"Nicht Betätigt\" einlernen"));
    bbKal->setEnabled(false);
    // Hidden and disabled are separate states: bbConnectClick enables this button, which does not
    // make it visible.
    bbKal->hide();
    gbP = Group(gbPegel, "gbP", TrNoop("Prüfer #"), 686, 12, 59, 77);
    // Addresses of the members, so that the loop can store each new edit in edP1, edP2 or edP3.
    QLineEdit** testers[3] = {&edP1, &edP2, &edP3};
    const char* testerNames[3] = {"edP1", "edP2", "edP3"};
    for (int i = 0; i < 3; ++i) {
        // A step of 17 for a width of 16 leaves one pixel between the edits: they start at 6, 23
        // and 40, and the last ends at 56, inside the 59 of the group.
        auto* e = Put(new QLineEdit(gbP), testerNames[i], 6 + i * 17, 36, 16, 24);
        e->setMaxLength(1);
        e->setAlignment(Qt::AlignCenter);
        e->setTextMargins(0, 0, 0, 0);
        SetHint(e, TrNoop("Prüfer #"));
        *testers[i] = e;
    }

    // ---- switching levels, or in their place the delta threshold ----
    gbOn = Group(page, "gbOn", TrNoop("Ein"), 8, 112, 97, 73);
    edOn = ValueEdit(gbOn, "edOn", 10, 30, 58, 24);
    // The arguments for udOff are these shifted by 2, 2 to 199 against 0 to 197, so the two
    // controls keep the same span.
    udOn = Put(new UpDown(0, 197, 0, gbOn), "udOn", 70, 22, 17, 40);
    gbOff = Group(page, "gbOff", TrNoop("Aus"), 112, 112, 97, 73);
    edOff = ValueEdit(gbOff, "edOff", 10, 30, 58, 24);
    udOff = Put(new UpDown(2, 199, 2, gbOff), "udOff", 70, 22, 17, 40);
    // Covers exactly the place of gbOn and gbOff: 97 + 7 + 97 = 201 pixels from x = 8. Whoever
    // shows this group has to hide the other two, and the reverse.
    gbDeltaDigits = Group(page, "gbDeltaDigits", TrNoop("DeltaDigits(50/100/200ms)"), 8, 112, 201, 73);
    edDeltaDigits = ValueEdit(gbDeltaDigits, "edDeltaDigits", 10, 30, 158, 24);
    udDeltaDigits = Put(new UpDown(0, 15, 0, gbDeltaDigits), "udDeltaDigits", 172, 22, 17, 40);
    gbDeltaDigits->hide();

    rgReaction = Radios(page, "rgReaction", TrNoop("Reaktion"),
                        {TrNoop("Schnell(50ms)"), TrNoop("Mittel(100ms)"), TrNoop("Langsam(200ms)")},
                        216, 112, 137, 73);
    SetHint(rgReaction, TrNoop("reaktionsgeschwindigkeit bei Betätigung"));
    rgReaction->SetItemIndex(0);
    rgVibration = Radios(page, "rgVibration", TrNoop("Vibration"), {TrNoop("Aus"), TrNoop("Ein")},
                         360, 112, 65, 73);
    SetHint(rgVibration, TrNoop("Haptische Wahrnehmung"));
    rgVibration->SetItemIndex(0);
    // Stays hidden until ShowVersionLabels has a hardware ID to decide by.
    rgVibration->hide();

    // ---- status pictures ----
    gbStatus = Group(page, "gbStatus", TrNoop("Status"), 432, 112, 169, 73);
    // Equal to the width and height of the channel labels below. As the labels scale their
    // contents, a different size here would stretch the drawing.
    const QSize bar(41, 17);
    // Both lambdas capture by value because the drawing runs when a label is first shown, long
    // after BuildWindow has returned; references to bar or c would dangle by then.
    const auto channelBar = [bar](QColor c) { return [c, bar] { return icons::ChannelBar(c, bar); }; };
    // Passed to three labels, and the copies share one pixmap, so white is drawn once at most. The
    // coloured bars go without DrawnOnce, since each belongs to a single label.
    const auto white = DrawnOnce(channelBar(Qt::white));
    imgL1ws = Picture(gbStatus, "imgL1ws", white, 45, 13, 41, 17);
    imgL2ws = Picture(gbStatus, "imgL2ws", white, 45, 31, 41, 17);
    imgL3ws = Picture(gbStatus, "imgL3ws", white, 45, 49, 41, 17);
    // Each coloured bar has the same rectangle as its white partner, here 45, 13 for imgL1 and
    // imgL1ws. It is created later and so lies in front: with both shown, the colour is what is
    // seen.
    imgL1 = Picture(gbStatus, "imgL1", channelBar(QColor(230, 30, 30)), 45, 13, 41, 17);
    imgL2 = Picture(gbStatus, "imgL2", channelBar(QColor(30, 190, 50)), 45, 31, 41, 17);
    imgL3 = Picture(gbStatus, "imgL3", channelBar(QColor(30, 80, 230)), 45, 49, 41, 17);
    imgI1 = Picture(gbStatus, "imgI1", [] { return icons::Input(1, QSize(25, 25)); }, 8, 16, 25, 25);
    imgI2 = Picture(gbStatus, "imgI2", [] { return icons::Input(2, QSize(25, 25)); }, 8, 40, 25, 25);
    imgT = Picture(gbStatus, "imgT", [] { return icons::Button(QSize(71, 25)); }, 94, 9, 71, 25);
    imgQ = Picture(gbStatus, "imgQ", [] { return icons::Output(QSize(41, 33)); }, 108, 36, 41, 33);

    // ---- version ----
    gbVersion = Group(page, "gbVersion", TrNoop("Version"), 608, 112, 153, 73);
    // Stands here until an identify answer arrives; ShowVersionLabels then replaces the whole
    // text.
    lblVersion = Put(new QLabel(QStringLiteral("V?.?"), gbVersion), "lblVersion", 10, 22, 48, 18);
    SetHint(lblVersion, TrNoop("Taster Softwareversion"));
    lblWVer = Put(new QLabel(QStringLiteral("V?.?"), gbVersion), "lblWVer", 10, 46, 48, 18);
    SetHint(lblWVer, TrNoop("Benötigte Version des Setup Managers"));
    // ShowVersionLabels writes this prefix again together with the number, so a change to the text
    // is needed in both places.
    lblID = Put(new QLabel(QStringLiteral("ID:"), gbVersion), "lblID", 62, 22, 84, 18);
    SetHint(lblID, TrNoop("Taster Hardware ID"));
    bbReadVersion = Button(gbVersion, "bbReadVersion", icons::ReadVersion(), nullptr, 114, 40, 31,
                           27, Qt::ToolButtonIconOnly);
    bbReadVersion->setIconSize(QSize(20, 20));
    SetHint(bbReadVersion, TrNoop("Versionszuordnung auslesen..."));
    bbReadVersion->setEnabled(false);

    // ---- function, dynamic time, counter ----
    rgTaster = Radios(page, "rgTaster", TrNoop("Funktion"),
                      {TrNoop("Statisch"), TrNoop("Dynamisch"), TrNoop("FlipFlop")}, 8, 192, 233, 97);
    SetHint(rgTaster, TrNoop("Ausgangsfunktion"));
    // The items count from 0, so -1 picks none: the group shows no function until one is set,
    // unlike rgReaction, which starts on its first item.
    rgTaster->SetItemIndex(-1);
    // The time and counter fields lie over the right part of this group. The limit keeps the radio
    // buttons from reaching under them, where they would be covered.
    for (int i = 0; i < rgTaster->Count(); ++i) rgTaster->Button(i)->setMaximumWidth(100);
    // The parent is the page although the edit appears inside rgTaster, so hiding or disabling
    // that group does not affect it. It also makes the two siblings, which is why the stacking
    // order is set at the end.
    edDynamisch = ValueEdit(page, "edDynamisch", 120, 232, 65, 24);
    udDynamisch = Put(new UpDown(1, 500, 1, page), "udDynamisch", 184, 224, 33, 41);
    edCountFF = Put(new QLineEdit(page), "edCountFF", 112, 264, 113, 17);
    edCountFF->setReadOnly(true);
    edCountFF->setEnabled(false);
    edCountFF->hide();

    cbDeltaTast = Put(new QCheckBox(page), "cbDeltaTast", 256, 192, 345, 17);
    SetCaption(cbDeltaTast, TrNoop("Dynamische Tasterauswertung"));
    cbDeltaTast->hide();

    lblUpdate = Put(new QLabel(page), "lblUpdate", 664, 192, 91, 16);
    SetCaption(lblUpdate, TrNoop("NICHT trennen!"));
    {
        // Works on a copy of the label's palette, so that only the text colour differs and the
        // other colours stay as inherited.
        QPalette pal = lblUpdate->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        lblUpdate->setPalette(pal);
    }
    lblUpdate->hide();

    rgAusgang = Radios(page, "rgAusgang", TrNoop("Ausgang"),
                       {TrNoop("NO (Schließer)"), TrNoop("NC (Öffner)")}, 8, 296, 233, 65);
    SetHint(rgAusgang, TrNoop("Ausgangslogik"));
    // As with rgTaster, no output logic is selected at the start.
    rgAusgang->SetItemIndex(-1);

    BuildLedGroup();

    // ---- log, progress, test ----
    Memo1 = Put(new QPlainTextEdit(page), "Memo1", 248, 216, 513, 225);
    // Long lines wrap: the log scrolls only up and down, never sideways.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks between words where it can, and inside a word that is wider than the log. With the
    // horizontal bar off, the end of such a word would otherwise be out of reach.
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    {
        // A copy of the inherited font with only the size changed, so the log keeps the window's
        // face at 17 instead of 14 pixels.
        QFont f = Memo1->font();
        f.setPixelSize(17);
        Memo1->setFont(f);
    }
    pbAktiv = Put(new QProgressBar(page), "pbAktiv", 248, 448, 513, 17);
    pbAktiv->setRange(0, 100);
    pbAktiv->setValue(0);
    pbAktiv->setTextVisible(false);
    pbAktiv->setEnabled(false);
    pbAktiv->hide();
    bbTest = Button(page, "bbTest", icons::Test(), TrNoop("&Test"), 248, 480, 97, 73, under);
    SetHint(bbTest, TrNoop("Ausgangstest"));
    bbTest->setEnabled(false);

    // ---- adapter ----
    gbDongle = Group(page, "gbDongle", TrNoop("Dongle"), 360, 472, 401, 81);
    bbSearchCom = Button(gbDongle, "bbSearchCom", icons::Search(), nullptr, 8, 20, 49, 53,
                         Qt::ToolButtonIconOnly);
    bbSearchCom->setIconSize(QSize(28, 28));
    SetHint(bbSearchCom, TrNoop("Suche Ports..."));
    cbCom = Put(new QComboBox(gbDongle), "cbCom", 64, 34, 124, 26);
    bbConnect = Button(gbDongle, "bbConnect", icons::Connect(), TrNoop("&Verbinden"), 194, 20, 100,
                       53, under);
    SetHint(bbConnect, TrNoop("Verbindung zum Gerät aktivieren"));
    bbDisconnect = Button(gbDongle, "bbDisconnect", icons::Disconnect(), TrNoop("Trennen"), 298,
                          20, 95, 53, under);
    SetHint(bbDisconnect, TrNoop("Verbindung zum Gerät trennen Bzw. Power On"));
    // bbConnect stays enabled as the way into a session; this button waits until bbConnectClick
    // has got an answer from the device.
    bbDisconnect->setEnabled(false);

    edComment = Put(new QLineEdit(page), "edComment", 248, 568, 513, 24);
    SetCaption(edComment, TrNoop("Standardwerte"));
    SetHint(edComment, TrNoop("Beschreibung zur Einstellung"));

    // ---- files ----
    GroupBox1 = Group(page, "GroupBox1", TrNoop("Datei"), 8, 600, 265, 97);
    bbLoad = Button(GroupBox1, "bbLoad", icons::Load(), TrNoop("Laden"), 16, 24, 105, 65, under);
    SetHint(bbLoad, TrNoop("Alle Einstellungen aus Datei laden..."));
    bbSave = Button(GroupBox1, "bbSave", icons::Save(), TrNoop("Speichern"), 136, 24, 113, 65, under);
    SetHint(bbSave, TrNoop("Alle Einstellungen in Datei speichern..."));

    // ---- device ----
    GroupBox3 = Group(page, "GroupBox3", TrNoop("Taster"), 288, 600, 353, 97);
    bbRead = Button(GroupBox3, "bbRead", icons::Read(), TrNoop("Auslesen"), 10, 24, 100, 65, under);
    SetHint(bbRead, TrNoop("Alle Daten aus dem Taster auslesen..."));
    sbAbfrage = Button(GroupBox3, "sbAbfrage", icons::Poll(), nullptr, 116, 24, 45, 65,
                       Qt::ToolButtonIconOnly);
    // Makes the button stay down after a click. It is also what Factory in the accessibility code
    // tests, so it is set here, before the window can be queried.
    sbAbfrage->setCheckable(true);
    SetHint(sbAbfrage, TrNoop("Gerät dauernd auslesen..."));
    bbSend = Button(GroupBox3, "bbSend", icons::Send(), TrNoop("Übertragen"), 167, 24, 110, 65, under);
    SetHint(bbSend, TrNoop("Alle Einstellungen in den Taster übertragen"));
    bInfo = Put(new QPushButton(GroupBox3), "bInfo", 283, 24, 62, 65);
    SetCaption(bInfo, TrNoop("Info"));
    // bbConnectClick enables these again except bbSend, which is not in its list.
    for (QWidget* w : std::initializer_list<QWidget*>{bbRead, sbAbfrage, bbSend, bInfo})
        w->setEnabled(false);
    // Enabling it on connect does not show it, since visibility is a state of its own.
    bInfo->hide();

    // ---- update ----
    gbUpdate = Group(page, "gbUpdate", TrNoop("Programm"), 656, 600, 105, 97);
    bbUpdate = Button(gbUpdate, "bbUpdate", icons::Update(), TrNoop("&Update"), 8, 24, 89, 65, under);
    SetHint(bbUpdate, TrNoop("Prgramm flashen..."));
    bbUpdate->setEnabled(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // In milliseconds. The timer is only prepared here and does not run until it is started
    // elsewhere.
    Timer1->setInterval(400);

    // Controls placed over a group box must stay in front of it.
    for (QWidget* w : std::initializer_list<QWidget*>{edDynamisch, udDynamisch, edCountFF,
                                                      cbDeltaTast, lblUpdate})
        w->raise();
}

} // namespace vorlo
