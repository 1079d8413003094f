#include "app/FormMain.h"

#include "app/Unit2.h"

#include "app/button_accessibility.h"
#include "app/caption_fit.h"
#include "app/group_frame_style.h"
#include "app/icons.h"

#include "app/preferences.h"
#include "app/tool_version.h"
#include "app/window_placement.h"
#include "app/window_texts.h"
#include "link/link_channel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vorlo {

namespace {

// The smallest face a caption may shrink to before it would be hard to read.
constexpr int kSmallestCaptionPx = 11;

// The log memo as the core's report channel.
class MemoLog final : public LogSink {
public:
    explicit MemoLog(QPlainTextEdit* memo) : memo_(memo) {}
    void Line(std::string_view text) override
    {
        memo_->appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        // Like the native memo, the caret follows the added line, so what the
        // user types next goes to the end.
        memo_->moveCursor(QTextCursor::End);
    }
    void Clear() override { memo_->clear(); }

private:
    QPlainTextEdit* memo_;
};

} // namespace

TForm1::TForm1(const FormEnv& env, QWidget* parent)
    : QWidget(parent), ui_(env.ui), language_(env.language), argv0_(env.argv0)
{
    InstallButtonAccessibility();
    BuildWindow();
    log_ = std::make_unique<MemoLog>(Memo1);
    link_ = std::make_unique<LinkEnv>(LinkEnv{env.driver, env.clock, *log_, env.trace, {}});
    // The control-line sequences refuse clicks while the device powers up.
    link_->setWindowEnabled = [this](bool enabled) { setEnabled(enabled); };
    ConnectHandlers();
    ConnectServiceHandlers();
    LoadPreferences();
    SetFormA();
    if (AdminMode) ShowServiceControls(true);
    FormCreate();
}

TForm1::~TForm1() = default;

TForm2& TForm1::EepromEditor()
{
    if (Form2 == nullptr) {
        ownEditor_ = std::make_unique<TForm2>(*this);
        Form2 = ownEditor_.get();
    }
    return *Form2;
}

void TForm1::ConnectHandlers()
{
    connect(bbSearchCom, &QToolButton::clicked, this, &TForm1::bbSearchComClick);
    // Only a selection by the user is a change; filling the list is not.
    connect(cbCom, &QComboBox::activated, this, &TForm1::cbComChange);
    connect(rgTaster, &RadioGroup::Clicked, this, &TForm1::rgTasterClick);
    connect(rgAusgang, &RadioGroup::Clicked, this, &TForm1::rgTasterClick);
    connect(cbDeltaTast, &QCheckBox::clicked, this, &TForm1::cbDeltaTastClick);
    connect(udDeltaDigits, &UpDown::Clicked, this, &TForm1::udDeltaDigitsClick);
    connect(udDynamisch, &UpDown::Clicked, this, &TForm1::udDynamischClick);
    connect(udOn, &UpDown::Clicked, this, &TForm1::udOnClick);
    connect(udOff, &UpDown::Clicked, this, &TForm1::udOffClick);
    connect(udBlink, &UpDown::Clicked, this, &TForm1::udBlinkClick);
    connect(bbSave, &QToolButton::clicked, this, &TForm1::bbSaveClick);
    connect(bbLoad, &QToolButton::clicked, this, &TForm1::bbLoadClick);
    connect(bbConnect, &QToolButton::clicked, this, &TForm1::bbConnectClick);
    connect(bbDisconnect, &QToolButton::clicked, this, &TForm1::bbDisconnectClick);
    connect(bbRead, &QToolButton::clicked, this, &TForm1::bbReadClick);
    connect(bbSend, &QToolButton::clicked, this, &TForm1::bbSendClick);
    connect(bbUpdate, &QToolButton::clicked, this, &TForm1::bbUpdateClick);
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    edDynamisch->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The console looks at the text as it was before the key takes effect,
    // so it runs here, ahead of the memo's own key handling.
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        Memo1KeyDown();
    } else if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Memo1DblClick();
        return true;
    } else if (watched == edDynamisch && event->type() == QEvent::MouseButtonDblClick) {
        edDynamischDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

SettingsBlock TForm1::Block() const
{
    SettingsBlock b{};
    std::copy_n(DeviceBuffer.begin(), b.size(), b.begin());
    return b;
}

void TForm1::SetBlock(const SettingsBlock& block)
{
    std::copy(block.begin(), block.end(), DeviceBuffer.begin());
}

void TForm1::LoadPreferences()
{
    auto store = OpenPreferenceStore();
    const Preferences p = vorlo::LoadPreferences(*store);
    SelectedPortId = p.comPort;
    SelectedPortIndex = p.comPortIndex;
    WarningsEnabled = p.warnings;
    AdminMode = p.admin;
    SetBlock(p.block);
    edP1->setText(p.testers[0]);
    edP2->setText(p.testers[1]);
    edP3->setText(p.testers[2]);
}

void TForm1::SavePreferences()
{
    Preferences p;
    p.comPort = SelectedPortId;
    p.comPortIndex = SelectedPortIndex;
    p.block = Block();
    p.testers = {edP1->text(), edP2->text(), edP3->text()};
    auto store = OpenPreferenceStore();
    vorlo::SavePreferences(*store, p);
}

void TForm1::ShowServiceControls(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblValues, bbKal, bInfo, cbDeltaTast})
        w->setVisible(visible);
}

void TForm1::FormCreate()
{
    SetupTranslation(argv0_.empty() ? nullptr : argv0_.c_str(), language_);
    TranslateWindow(this);
    DrawTitlesOnFrames(this);
    // The face is 14 px wherever the caption fits; a narrower place gets a
    // smaller face rather than a cut caption.
    FitCaptions(this, kSmallestCaptionPx);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
        // Once the window manager has put its frame round the window, the
        // frame may reach past the screen where the bare window did not; a
        // move to another screen (or scale) asks the same again.
        QTimer::singleShot(0, this, [this] {
            FitToScreen();
            if (QWindow* handle = windowHandle())
                connect(handle, &QWindow::screenChanged, this, [this] { FitToScreen(); });
        });
    }
}

void TForm1::FormShow()
{
    setWindowTitle(Q(Tr("Vorlo-Manager V")) + QString::fromLatin1(kToolVersion));
    PlaceOnScreen(this);
    // The search (a USB enumeration on real adapters) and what follows it run
    // at the message loop's first turn, so the window is mapped first; they
    // still run in their order.
    QMetaObject::invokeMethod(this, &TForm1::FormShowRest, Qt::QueuedConnection);
}

void TForm1::FormShowRest()
{
    setWindowIcon(icons::App());
    bbSearchComClick();
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    for (int c = 0; c < 3; ++c) {
        QSlider* s = tbLED[static_cast<size_t>(c)];
        QPalette pal = s->palette();
        pal.setColor(QPalette::Window, colours[c]);
        pal.setColor(QPalette::Button, colours[c]);
        s->setPalette(pal);
        s->setAutoFillBackground(true);
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (exchangeDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    closePending_ = false;
    FormClose();
    event->accept();
    emit Closed();
}

bool TForm1::LetWindowThrough()
{
    ++exchangeDepth_;
    QCoreApplication::processEvents();
    --exchangeDepth_;
    if (!closePending_) return true;
    QTimer::singleShot(0, this, &QWidget::close);
    return false;
}

void TForm1::FormClose()
{
    SelectedPortIndex = cbCom->currentIndex();
    SavePreferences();
    if (LinkHandle != 0) {
        CloseLink(*link_, LinkHandle);
        LinkHandle = 0;
    }
}

void TForm1::SetComColour(ComColour colour)
{
    comColour_ = colour;
    // Taking a style sheet away resets the font to the application's; the
    // list keeps the window's face.
    const QFont face = cbCom->font();
    if (colour == ComColour::Normal) {
        cbCom->setStyleSheet(QString());
        cbCom->setPalette(QPalette());
        cbCom->setFont(face);
        return;
    }
    // clRed and clLime; the list box draws with Button, its popup with Base.
    const QColor c = colour == ComColour::Red ? QColor(255, 0, 0) : QColor(0, 255, 0);
    QPalette pal = cbCom->palette();
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window}) pal.setColor(role, c);
    cbCom->setPalette(pal);
    // A status light is one flat colour. The style shades a palette colour
    // into a gradient, and so does a style sheet that keeps the native frame;
    // with a frame of its own the sheet fills the box plain.
    cbCom->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: 2px;"
                                        " padding: 1px 4px; }"
                                        " QComboBox QAbstractItemView { background-color: %1; }")
                             .arg(c.name(), cbCom->palette().color(QPalette::Dark).name()));
    cbCom->setFont(face);
}

} // namespace vorlo
