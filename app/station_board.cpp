/*
 * Shows a production station to its operator: a header with entry fields, counts and a status line
 * above one coloured tile per slot. Start() builds the station and runs it on worker_; its events
 * come back to the window's thread as queued calls, where Apply() feeds them to view_ and draws
 * the resulting SlotView on the slot's tile. What is entered in the header goes the other way,
 * into the station or, before Start(), into members that Start() picks up. Header and tiles are
 * laid out by hand from the size the outer layout gives them. The worker thread uses the board, so
 * StopStation() joins it before the window closes or is destroyed.
 */
#include "app/station_board.h"

#include "app/preferences.h"
#include "app/ui_seam.h"
#include "app/window_placement.h"
#include "app/window_texts.h"
#include "app/tool_version.h"
#include "common/text.h"
#include "common/translate.h"
#include "frontend/history_setting.h"
#include "frontend/station_start.h"
#include "history/fixture_book.h"
#include "history/store_factory.h"
#include "history/store_location.h"
#include "report/report_run.h"
#include "station/slot_view.h"
#include "station/station.h"
#include "station/step.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>

namespace vorlo {

namespace {

using station::StationEvent;
using station::UnitResult;
using K = StationEvent::Kind;
using State = StationTile::State;

// Large enough to read from two metres at eight slots on a laptop screen;
// smaller only when the tile would not hold the word.
constexpr int kStateWordPx = 64;
// Arrange() stops shrinking the state word here even when it is still wider than the tile.
constexpr int kLeastStateWordPx = 8;

// The tile's colour for a state. StationTile::Show(const SlotView&) borrows the Error colour for a
// slot whose adapter was lost, so a change here shows there too.
QColor Background(State s)
{
    switch (s) {
    case State::NoAdapter:
    case State::Empty: return QColor(0x75, 0x75, 0x75);
    case State::Running: return QColor(0x15, 0x65, 0xC0);
    case State::Pass: return QColor(0x2E, 0x7D, 0x32);
    case State::Fail: return QColor(0xC6, 0x28, 0x28);
    case State::Error:
    case State::Aborted: return QColor(0xE6, 0x5C, 0x00);
    }
    // Reached only by a value outside the enumerators; without a default case the compiler can
    // point out a state added later.
    return Qt::gray;
}

// Names and messages as they may be shown: a control character in an
// operator's or a slot's name must not break a label's line.
QString Shown(const std::string& text) { return Q(ControlsEscaped(text)); }

// QFont takes no pixel size of 0 or less, hence the lower bound of 1.
void SetPixelSize(QWidget* w, int px, bool bold)
{
    QFont f = w->font();
    f.setPixelSize(std::max(1, px));
    f.setBold(bold);
    w->setFont(f);
}

// The header tells the board's layout the height its lines take at a width,
// so the first layout pass already gives it that: the tiles are laid out
// once, at their size, before the board is first drawn.
class HeaderArea final : public QWidget {
public:
    // heightAt is called during layout passes, so it may only measure: moving widgets from there
    // would interfere with the pass that asked.
    HeaderArea(QWidget* parent, std::function<int(int)> heightAt) : QWidget(parent), heightAt_(std::move(heightAt))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightAt_(width); }

private:
    std::function<int(int)> heightAt_;
};

} // namespace

// ---------------------------------------------------------------- tile

StationTile::StationTile(const std::string& slot, std::uint32_t portId, QWidget* parent)
    : QFrame(parent), slot_(slot), portId_(portId)
{
    // The port ID as eight hex digits, so port 0x1A2 gives "tile000001A2"; a slot without a port
    // ID is made with 0.
    setObjectName(QString::asprintf("tile%08X", static_cast<unsigned>(portId)));
    // The state is shown by the palette's Window colour, which a child widget paints over its
    // whole area only with this switched on.
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    lblSlot = label("lblSlot");
    lblSlot->setText(Shown(slot));
    lblPort = label("lblPort");
    lblPort->setText(Q(station::PortIdText(portId)));
    lblState = label("lblState");
    lblState->setAlignment(Qt::AlignCenter);
    lblStep = label("lblStep");
    lblMessage = label("lblMessage");
    lblFigures = label("lblFigures");
    lblFigures->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pbStep = new QProgressBar(this);
    pbStep->setObjectName(QStringLiteral("pbStep"));
    // Thousandths of a unit, fine enough for the bar to move within a step; ShowStep() scales to
    // the same 1000.
    pbStep->setRange(0, 1000);
    pbStep->setTextVisible(false);
    // Gives the tile a defined look before the first event. It has no size yet, so the texts are
    // only stored and the first Arrange() writes them into the labels.
    Show(State::NoAdapter, {}, {});
}

QString StationTile::Word(State s) { return Q(station::StateWord(s)); }

// Stores the full texts in figures_ and warning_ and leaves the shortening to ElideFigures(), so
// that a wider tile can show more again without a new event.
void StationTile::ShowFigures(const station::SlotView& v)
{
    figures_ = Q(station::SlotFiguresText(v));
    if (const std::string cycles = station::CyclesText(v); !cycles.empty())
        figures_ += QStringLiteral(" · ") + Q(cycles);
    const QString warning = Shown(station::FixtureWarning(v));
    // Events come often and the warning changes rarely: palette and tooltip are touched only when
    // its text differs from the one shown.
    if (warning != warning_) {
        warning_ = warning;
        // Marked so it is seen from afar whatever the tile's state colour.
        lblFigures->setAutoFillBackground(flagged());
        QPalette pal = lblFigures->palette();
        pal.setColor(QPalette::Window, QColor(0xFF, 0xD6, 0x00));
        pal.setColor(QPalette::WindowText, flagged() ? Qt::black : Qt::white);
        lblFigures->setPalette(pal);
        lblFigures->setToolTip(warning_);
    }
    ElideFigures();
}

void StationTile::ElideFigures()
{
    if (!arranged_.isValid()) return;
    // The text is cut from the right, so on a narrow tile the cycles appended last go first and
    // the warning sign in front stays longest.
    const QString text = flagged() ? QStringLiteral("⚠ ") + figures_ : figures_;
    const QFontMetrics fm(lblFigures->font());
    lblFigures->setText(fm.elidedText(text, Qt::ElideRight, lblFigures->width()));
}

// Turns a slot's view into the tile's colour, word and lines. The figures come first because the
// other Show() puts warning_ into the accessible name and must find the new one.
void StationTile::Show(const station::SlotView& v)
{
    ShowFigures(v);
    switch (v.state) {
    case State::Running:
        // A step moving on touches the step's line and bar only.
        if (state_ != State::Running || line_ != Q(station::UnitText(v.unit)))
            Show(State::Running, Q(station::UnitText(v.unit)), {});
        // Follows the Show() above, which resets step and bar to nothing. A stepIndex of 0 means
        // that no step is under way yet, so no title is looked up for it.
        ShowStep(v.stepIndex, v.stepCount, v.stepIndex > 0 ? Q(station::StepTitleOf(v.step)) : QString(), v.progress);
        return;
    case State::Pass:
    case State::Fail: Show(v.state, Shown(v.reason), Shown(v.reason)); return;
    // The station's own trouble and a unit pulled early say what to do.
    case State::Error:
    case State::Aborted: Show(v.state, Q(station::StateAdvice(v.state)), Shown(v.reason)); return;
    case State::NoAdapter:
        Show(State::NoAdapter, Shown(v.reason), Shown(v.reason));
        // Has to come after Show(), which has just painted the tile grey. The next Show() sets the
        // palette anew, so this colour goes by itself once the adapter is back.
        if (v.adapterLost) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, Background(State::Error));
            setPalette(pal);
        }
        return;
    case State::Empty: Show(State::Empty, {}, {}); return;
    }
}

// Sets what belongs to the state as a whole; the view's Show() calls it for each state, but while
// a unit runs only when the state or the unit's line has changed. The labels take their white text
// from the tile's palette unless they have set a colour of their own.
void StationTile::Show(State state, const QString& line, const QString& detail)
{
    state_ = state;
    // Kept uncut: ElideLine() shortens it for the label, and the view's Show() compares it to tell
    // whether another unit is running.
    line_ = line;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Background(state));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    const QString word = Word(state);
    // A verdict is read at a glance: capitals; the quiet states stay as they are.
    lblState->setText(Q(station::StateBanner(state)));
    setAccessibleName(Shown(slot_) + QStringLiteral(": ") + word +
                      (warning_.isEmpty() ? QString() : QStringLiteral("; ") + warning_));
    setToolTip(detail);
    lblStep->setVisible(state == State::Running);
    pbStep->setVisible(state == State::Running);
    // Empties the bar and the step line, so a new unit does not start with the progress of the one
    // before it.
    if (state == State::Running) ShowStep(0, 0, {}, 0.0);
    ElideLine();
}

// Steps count from 1: index 3 of 5 with a title gives "Schritt 3/5: " and the title, while index 0
// or count 0 leaves the line empty. The bar is set in either case.
void StationTile::ShowStep(int index, int count, const QString& step, double progress)
{
    stepText_ = count > 0 && index > 0 ? Q(Format(Tr("Schritt %d/%d").c_str(), index, count)) +
                                (step.isEmpty() ? QString() : QStringLiteral(": ") + step)
                          : QString();
    // The whole unit: the steps done and the part of the one under way.
    station::SlotView v;
    // A view filled with just these three values, to use the same progress arithmetic as the
    // station's own views. A result of 0.4567 puts the bar at 457 of 1000.
    v.stepIndex = index;
    v.stepCount = count;
    v.progress = progress;
    pbStep->setValue(static_cast<int>(std::lround(v.UnitProgress() * 1000.0)));
    ElideStep();
}

void StationTile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
}

// Only a new size moves and sizes the labels: a state or a step that changes
// redraws the labels it touches and nothing else.
void StationTile::Arrange()
{
    // arranged_ is also the sign for the Elide functions that fonts and widths are valid, so it is
    // set here and nowhere else. The calls at the end of this method rely on it.
    if (size() == arranged_) return;
    arranged_ = size();
    const int w = width();
    const int h = height();
    const int pad = std::clamp(h / 25, 2, 8);
    const int inner = std::max(1, w - 2 * pad);
    // The small lines take what they need; the state word gets the rest.
    const int smallPx = std::clamp(h / 11, 7, 16);
    const int line = smallPx * 3 / 2;
    const int bar = std::max(4, smallPx * 3 / 4);
    const int fixed = 2 * pad + 4 * line + bar + pad;
    int statePx = std::min(kStateWordPx, std::max(kLeastStateWordPx, (h - fixed) * 2 / 3));
    // Every word fits the tile at the same size, so a tile's word does not
    // jump in size as its state changes.
    QFont f = lblState->font();
    // Measured in bold because the label is drawn in bold; the plain font is narrower and would
    // let a word through that is then cut off.
    f.setBold(true);
    // Goes down pixel by pixel until the widest banner of the seven states fits the inner width,
    // or ends at the least size without measuring that one.
    for (; statePx > kLeastStateWordPx; --statePx) {
        f.setPixelSize(statePx);
        const QFontMetrics fm(f);
        int widest = 0;
        for (State s : {State::NoAdapter, State::Empty, State::Running, State::Pass, State::Fail, State::Error,
                        State::Aborted})
            widest = std::max(widest, fm.horizontalAdvance(Q(station::StateBanner(s))));
        if (widest <= inner) break;
    }
    for (QLabel* l : {lblSlot, lblPort, lblStep, lblMessage, lblFigures}) SetPixelSize(l, smallPx, l == lblSlot);
    SetPixelSize(lblState, statePx, true);
    const int stateH = std::max(QFontMetrics(lblState->font()).height(), statePx * 4 / 3);
    // The bold slot font may be taller than the 3/2 estimate in line. The rows then take more than
    // fixed allowed for, which the limits on the positions below absorb.
    const int small = std::max(line, QFontMetrics(lblSlot->font()).height());
    int y = pad;
    lblSlot->setGeometry(pad, y, inner, small);
    y += small;
    // The port ID as wide as it is; right of it what the fixture has done.
    const int portW = std::min(inner, QFontMetrics(lblPort->font()).horizontalAdvance(lblPort->text()) + 2);
    lblPort->setGeometry(pad, y, portW, small);
    const int gap = std::max(4, pad);
    // A port ID that fills the whole row leaves a zero or negative width here; the label keeps at
    // least one pixel.
    lblFigures->setGeometry(pad + portW + gap, y, std::max(1, inner - portW - gap), small);
    y += small;
    // The height left for the state word between the port row and the step line. With the 200
    // pixel tile and small at 24, y is 56 and rest is 200 - 56 - 8 - 48 - 12 - 8 = 68; a word 60
    // high then moves down by 4 to sit in the middle.
    const int rest = h - y - pad - 2 * small - bar - pad;
    // With too little room the word stays right below the port row; a negative offset would push
    // it up over that row.
    y += std::max(0, (rest - stateH) / 2);
    lblState->setGeometry(pad, y, inner, std::min(stateH, std::max(1, h - y - pad)));
    y += stateH;
    lblStep->setGeometry(pad, y, inner, small);
    y += small;
    pbStep->setGeometry(pad, y, inner, bar);
    y += bar + pad / 2;
    // On a very low tile the rows above reach too far down; the message is then held at the bottom
    // edge, over them if need be, and does not leave the tile.
    lblMessage->setGeometry(pad, std::min(y, h - pad - small), inner, small);
    const QFontMetrics nm(lblSlot->font());
    // Cut from slot_ and not from the label's present text, which may be shortened already and
    // could not grow back when the tile gets wider.
    lblSlot->setText(nm.elidedText(Shown(slot_), Qt::ElideRight, lblSlot->width()));
    // These measure with the labels' fonts and widths, so they come after the last setGeometry().
    ElideLine();
    ElideStep();
    ElideFigures();
}

// Before its first size the tile has no fonts of its own yet; the first
// Arrange() shortens what was shown until then.
void StationTile::ElideLine()
{
    if (!arranged_.isValid()) return;
    const QFontMetrics fm(lblMessage->font());
    lblMessage->setText(fm.elidedText(line_, Qt::ElideRight, lblMessage->width()));
}

void StationTile::ElideStep()
{
    if (!arranged_.isValid()) return;
    const QFontMetrics sm(lblStep->font());
    lblStep->setText(sm.elidedText(stepText_, Qt::ElideRight, lblStep->width()));
}

// ---------------------------------------------------------------- board

// Hands each event from the station's threads over to the window's thread;
// the board waits for the station's end before it goes, so it outlives every
// event posted.
class StationBoard::Listener final : public station::StationListener {
public:
    explicit Listener(StationBoard& board) : board_(board) {}
    // Runs on a thread of the station and must not wait for the window: StopStation() blocks the
    // window's thread until the worker ends, and a blocking call from here would then lock up
    // both. The lambda holds its own copy of the event, as it runs after this call has returned.
    void OnEvent(const StationEvent& event) override
    {
        StationBoard* board = &board_;
        QMetaObject::invokeMethod(board, [board, event] { board->Apply(event); }, Qt::QueuedConnection);
    }

private:
    StationBoard& board_;
};

// Builds the window only; the station is made in Start(). The parameter setup is moved from at
// once, so lot_ and operator_ copy from setup_, which must stay declared ahead of them in the
// class.
StationBoard::StationBoard(StationBoardSetup setup, UiSeam& ui, QWidget* parent)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)), ui_(ui), lot_(setup_.lot),
      operator_(setup_.operatorName)
{
    setObjectName(QStringLiteral("StationBoard"));
    setWindowTitle(Q(Format(Tr("Produktionsstation: %s").c_str(), ControlsEscaped(setup_.recipe.name).c_str())));

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(8, 8, 8, 8);
    top->setSpacing(6);

    // The header flows onto more lines where the screen is narrow (a laptop
    // at 150 % or 200 %), so every count and field stays whole.
    header = new HeaderArea(this, [this](int width) { return FlowHeader(width, false); });
    header->setObjectName(QStringLiteral("header"));
    // The header has no layout of its own: its resize and show events reach eventFilter(), which
    // places the widgets in it.
    header->installEventFilter(this);
    top->addWidget(header);
    lblRecipe = new QLabel(header);
    lblRecipe->setObjectName(QStringLiteral("lblRecipe"));
    lblRecipe->setText(Q(Format(Tr("Rezept: %s (%s)").c_str(), ControlsEscaped(setup_.recipe.name).c_str(),
                                setup_.recipe.sha256.substr(0, 12).c_str())));
    SetPixelSize(lblRecipe, 18, true);
    lblStation = new QLabel(header);
    lblStation->setObjectName(QStringLiteral("lblStation"));
    SetPixelSize(lblStation, 16, true);

    // Makes a caption with its entry field and appends the caption to fieldLabels_. FlowHeader()
    // pairs captions and fields by position there, so operator, lot and label must be made in this
    // order.
    const auto field = [this](const char* caption, const char* name, const std::string& value) {
        auto* l = new QLabel(Q(Tr(caption)), header);
        // Drops the leading "ed" of the field's name: "edLot" gets the caption "lblLot".
        l->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(2));
        SetPixelSize(l, 16, false);
        auto* e = new QLineEdit(Shown(value), header);
        e->setObjectName(QString::fromLatin1(name));
        SetPixelSize(e, 16, false);
        l->setBuddy(e);
        // A scanner ends with Enter: that commits; what is only typed counts
        // once it is entered.
        connect(e, &QLineEdit::returnPressed, this, [this, e] {
            // Enter in either field commits both, so text typed into the other one counts from
            // then on as well.
            CommitLotAndOperator();
            e->selectAll(); // the next scan replaces it
        });
        fieldLabels_.push_back(l);
        return e;
    };
    edOperator = field(TrNoop("Bediener:"), "edOperator", operator_);
    edLot = field(TrNoop("Los:"), "edLot", lot_);
    // Not made with field(): Enter here queues a label and empties the field, where the other two
    // keep their value.
    edLabel = new QLineEdit(header);
    edLabel->setObjectName(QStringLiteral("edLabel"));
    SetPixelSize(edLabel, 16, false);
    {
        auto* l = new QLabel(Q(Tr("Etikett:")), header);
        l->setObjectName(QStringLiteral("lblLabel"));
        SetPixelSize(l, 16, false);
        l->setBuddy(edLabel);
        fieldLabels_.push_back(l);
    }
    // Enter gives the label to the next unit that starts; the field is
    // emptied for the next scan.
    connect(edLabel, &QLineEdit::returnPressed, this, &StationBoard::CommitLabel);
    cbRetest = new QCheckBox(Q(Tr("Nachprüfung")), header);
    cbRetest->setObjectName(QStringLiteral("cbRetest"));
    SetPixelSize(cbRetest, 16, false);
    connect(cbRetest, &QCheckBox::toggled, this, [this](bool on) {
        // Before the start there is no station to tell; Start() reads the box itself, so a tick
        // set early is not lost.
        if (station_) station_->SetRetest(on);
        Say(Q(on ? Tr("Die nächsten Geräte sind Nachprüfungen") : Tr("Die nächsten Geräte sind Erstprüfungen")),
            palette().color(QPalette::WindowText));
    });
    // Without a name of its own the records carry the account's (or
    // VORLO_OPERATOR's): shown greyed until one is scanned.
    edOperator->setPlaceholderText(Shown(history::OperatorName()));
    bStopTaking = new QPushButton(Q(Tr("Keine neuen Geräte")), header);
    bStopTaking->setObjectName(QStringLiteral("bStopTaking"));
    SetPixelSize(bStopTaking, 16, false);
    // There is nothing to stop until Start() enables it; Finished() disables it for good.
    bStopTaking->setEnabled(false);
    connect(bStopTaking, &QPushButton::clicked, this, [this] {
        // The station object is still there after its end, so ended_ has to be asked too.
        if (!station_ || ended_) return;
        station_->StopTaking();
        bStopTaking->setEnabled(false);
        Say(Q(Tr("Keine neuen Geräte mehr; laufende werden fertig")), QColor(0xE6, 0x5C, 0x00));
    });

    bReport = new QPushButton(Q(Tr("Bericht")), header);
    bReport->setObjectName(QStringLiteral("bReport"));
    bReport->setToolTip(Q(Tr("den Bericht des Loses schreiben und im Browser öffnen")));
    SetPixelSize(bReport, 16, false);
    connect(bReport, &QPushButton::clicked, this, [this] { WriteLotReport(); });

    const auto count = [this](const char* name) {
        auto* l = new QLabel(header);
        l->setObjectName(QString::fromLatin1(name));
        SetPixelSize(l, 18, true);
        return l;
    };
    lblPassed = count("lblPassed");
    lblFailed = count("lblFailed");
    lblErrors = count("lblErrors");
    lblAborted = count("lblAborted");
    lblYield = count("lblYield");
    lblRate = count("lblRate");

    tileArea = new QWidget(this);
    tileArea->setObjectName(QStringLiteral("tileArea"));
    tileArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tileArea->installEventFilter(this);
    top->addWidget(tileArea, 1);

    // The slots the recipe names are there from the start, waiting for their
    // adapters; otherwise every adapter found becomes one.
    for (const auto& [id, name] : setup_.recipe.slotNames) {
        // View and tiles get the same slots, so events for a named slot find its tile by name and
        // TileFor() makes none. The tiles stand in the recipe's order until a slot the recipe does
        // not name turns up.
        view_.AddSlot(name, id);
        auto* t = new StationTile(name, id, tileArea);
        tiles_.push_back(t);
    }
    rateTimer_ = new QTimer(this);
    // The rate falls with time even when no unit finishes, so it is worked out again each second.
    // The timer runs from Start() to Finished().
    rateTimer_->setInterval(1000);
    connect(rateTimer_, &QTimer::timeout, this, &StationBoard::ShowCounts);
    ShowCounts();
    Say(Q(Tr("Station startet")), palette().color(QPalette::WindowText));
}

// The worker must have ended while the members are still alive: it runs station_ and posts calls
// to this object.
StationBoard::~StationBoard() { StopStation(); }

StationTile* StationBoard::Tile(const std::string& slot) const
{
    for (StationTile* t : tiles_)
        if (t->slot() == slot) return t;
    return nullptr;
}

// Shows the window where KeepGeometry() last saved it, else at up to 1280 by 800. A work area of
// 1366 by 728 gives 1280 by 680; the margins are taken off because resize() sets the size without
// the window's frame.
void StationBoard::ShowPlaced()
{
    const auto store = OpenPreferenceStore();
    const QByteArray kept = store->value(QString::fromLatin1(kGeometryPreference)).toByteArray();
    // Qt puts a window whose screen is gone back on one that is there.
    if (kept.isEmpty() || !restoreGeometry(kept)) {
        const QScreen* s = screen();
        const QSize room = s != nullptr ? s->availableGeometry().size() : QSize(1280, 800);
        resize(std::min(1280, room.width() - 16), std::min(800, room.height() - 48));
        show();
        PlaceOnScreen(this);
        return;
    }
    show();
}

// Works once per board; later calls do nothing, even after the station has ended. The thread comes
// last, since it uses station_ as soon as it runs.
void StationBoard::Start()
{
    if (started_) return;
    started_ = true;
    // A clock from the setup stays its owner's; without one the board makes its own and keeps it
    // in ownClock_.
    station::StationClock* clock = setup_.clock;
    if (clock == nullptr) {
        ownClock_ = frontend::MakeStationClock(setup_.virtualTime);
        clock = ownClock_.get();
    }
    // From here on ShowCounts() works the rate out against the running clock.
    clock_ = clock;
    station::StationSetup s;
    s.recipe = setup_.recipe;
    s.clock = clock;
    s.units = setup_.units;
    s.recorder = setup_.recorder;
    s.records.program = "vorlo-manager";
    // The lot and operator as committed so far; later entries reach the station through
    // SetLotAndOperator().
    s.records.lot = lot_;
    s.records.operatorName = frontend::StationOperator(operator_);
    s.records.simulated = setup_.driver.simulated;
    s.retest = cbRetest->isChecked();
    // The callbacks hold the bare pointer, so the book must live until the station has ended.
    // Without a book they stay empty.
    if (history::FixtureBook* book = setup_.fixtures) {
        s.fixtureCycles = [book](std::uint32_t port) { return book->Cycles(port); };
        s.countFixtureCycle = [book](std::uint32_t port) { return book->AddCycle(port); };
    }
    s.makeDriver = frontend::StationDrivers(setup_.driver).Maker();
    // The station gets the listener by reference, so it has to exist first.
    listener_ = std::make_unique<Listener>(*this);
    station_ = std::make_unique<station::Station>(std::move(s), *listener_);
    // Labels scanned before the start go in the order they were scanned, ahead of those entered
    // from now on.
    for (auto& label : labelsBeforeStart_) station_->AddLabel(std::move(label));
    labelsBeforeStart_.clear();
    if (const std::string grabbers = frontend::SerialGrabberWarning(setup_.driver.simulated); !grabbers.empty())
        Say(Q(grabbers), QColor(0xE6, 0x5C, 0x00));
    bStopTaking->setEnabled(true);
    Say(Q(Tr("Station läuft")), palette().color(QPalette::WindowText));
    rateTimer_->start();
    const bool simulated = setup_.driver.simulated;
    worker_ = std::thread([this, simulated] {
        std::string problem;
        // Has to be held in a variable: it lives until the lambda ends and so covers the whole of
        // Run().
        const auto awake = frontend::KeepStationAwake(simulated, problem);
        const station::StationSummary summary = station_->Run();
        // The thread's last act. Finished() joins this thread, so it has to run on the window's
        // thread, and by then there is next to nothing left to wait for.
        QMetaObject::invokeMethod(this, [this, summary] { Finished(summary); }, Qt::QueuedConnection);
    });
}

// Ends the station and waits for it, blocking the window meanwhile. Without a running worker it
// does nothing, so closing the window and then destroying it is fine. New units are refused before
// the running ones are interrupted, so that no freed slot starts another.
void StationBoard::StopStation()
{
    if (!worker_.joinable()) return;
    station_->StopTaking();
    station_->InterruptUnits();
    worker_.join();
    // What the station said until its end is still on its way to us.
    QCoreApplication::sendPostedEvents(this);
}

// Runs on the window's thread, one event at a time. view_ takes in each event first, including
// those that only change the status line, so tile and counts are drawn from the state after the
// event.
void StationBoard::Apply(const StationEvent& e)
{
    const station::SlotView* v = view_.Apply(e);
    switch (e.kind) {
    case K::StationStarted:
    case K::StationStopped: ShowCounts(); return;
    case K::HubReset:
    case K::Notice: Say(Shown(e.message), QColor(0xE6, 0x5C, 0x00)); return;
    // Said on the status line too, and marked on the slot's tile below.
    case K::SlotSuspect:
    case K::FixtureDue: Say(Shown(e.message), QColor(0xE6, 0x5C, 0x00)); break;
    default: break;
    }
    if (v == nullptr) return;
    StationTile* t = TileFor(e);
    if (t == nullptr) return;
    t->Show(*v);
    // The state in the view is the unit's verdict by now. Error and Aborted make no sound, but
    // they change the counts as well.
    if (e.kind == K::UnitFinished) {
        if (v->state == State::Pass) ui_.Beep(kPassBeep);
        if (v->state == State::Fail) ui_.Beep(kFailBeep);
        ShowCounts();
    }
    emit TileChanged(Q(t->slot()));
}

// Finds the slot's tile or makes one for an adapter the recipe does not name; an event without a
// slot has none. The new tile is sorted in by port ID, which also puts the recipe's tiles in that
// order, and tiles with equal IDs keep their places.
StationTile* StationBoard::TileFor(const StationEvent& e)
{
    if (e.slot.empty()) return nullptr;
    if (StationTile* t = Tile(e.slot)) return t;
    auto* t = new StationTile(e.slot, e.portId.value_or(0), tileArea);
    tiles_.push_back(t);
    std::stable_sort(tiles_.begin(), tiles_.end(),
                     [](const StationTile* a, const StationTile* b) { return a->portId() < b->portId(); });
    // A child made after its parent was shown stays hidden until told otherwise.
    t->show();
    ArrangeTiles();
    return t;
}

// Tries each number of columns and takes the one that leaves room for the largest tiles of 4:3
// shape. Eight tiles on 1200 by 600 score 66.7 with three columns, min(1200 / 16, 600 / 6) = 75
// with four and 60 with five, so it is four columns in two rows.
int TileColumns(int count, const QSize& area)
{
    if (count <= 1) return 1;
    int best = 1;
    double bestScale = -1.0;
    for (int c = 1; c <= count; ++c) {
        // Rounded up, so a last row that is only partly filled counts in full.
        const int rows = (count + c - 1) / c;
        const double scale = std::min(area.width() / (4.0 * c), area.height() / (3.0 * rows));
        // The small margin makes a tie go to fewer columns in spite of rounding. An area of no
        // size scores 0 throughout and ends with one column.
        if (scale > bestScale + 1e-9) {
            bestScale = scale;
            best = c;
        }
    }
    return best;
}

void StationBoard::ArrangeHeader()
{
    // Hidden, it is arranged as it is shown, at the width the layout gave it.
    if (header->isVisible()) PlaceHeader();
}

// When the height no longer fits, the layout asks heightForWidth() again and resizes the header;
// that resize event leads back here. It settles because measuring and placing use the same
// FlowHeader(), whose height then matches.
void StationBoard::PlaceHeader()
{
    const int height = FlowHeader(header->width(), true);
    // A status or a count that takes another line: the layout asks again.
    if (height != header->height()) header->updateGeometry();
}

// Returns the height the header needs at this width and, with place set, also moves the widgets
// there. One routine for both keeps the height told to the layout equal to the one used. It works
// from size hints, not from present positions, so it can be asked for widths the header does not
// have.
int StationBoard::FlowHeader(int width, bool place) const
{
    width = std::max(1, width);
    constexpr int kGap = 16;
    constexpr int kFieldWidth = 220;
    int y = 0;
    // Each line's pieces left to right, wrapping where the next one would
    // reach past the edge; a piece is a widget or a caption with its field.
    struct Piece {
        QWidget* caption;
        QWidget* widget;
    };
    const auto flow = [&](const std::vector<Piece>& pieces, bool lastToTheRight) {
        int x = 0;
        int lineHeight = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            // The 4 pixels between caption and field are counted into the caption's width and
            // taken off again when it is placed.
            const int captionW = p.caption != nullptr ? p.caption->sizeHint().width() + 4 : 0;
            const bool field = qobject_cast<QLineEdit*>(p.widget) != nullptr;
            // Entry fields get a fixed width so that their text does not move the pieces after
            // them. A piece wider than the window is narrowed to it, with 1 pixel as the least.
            const int widgetW = std::min(width - captionW, field ? kFieldWidth : p.widget->sizeHint().width());
            const int w = captionW + std::max(1, widgetW);
            const int h = std::max(p.widget->sizeHint().height(), p.caption ? p.caption->sizeHint().height() : 0);
            // With x at 0 the piece is the first on its line and stays there however wide it is,
            // as another line would give it no more room. Pieces 200 wide at a width of 500 start
            // at 0 and 216; the third would run from 432 to 632 and wraps.
            if (x > 0 && x + w > width) {
                y += lineHeight + 4;
                x = 0;
                lineHeight = 0;
            }
            // Only a piece that shares its line goes to the right edge; one that has wrapped stays
            // at the left.
            if (lastToTheRight && i + 1 == pieces.size() && x > 0) x = std::max(x, width - w);
            if (place && p.caption != nullptr)
                p.caption->setGeometry(x, y + (h - p.caption->sizeHint().height()) / 2, captionW - 4,
                                       p.caption->sizeHint().height());
            if (place)
                p.widget->setGeometry(x + captionW, y + (h - p.widget->sizeHint().height()) / 2,
                                      std::max(1, widgetW), p.widget->sizeHint().height());
            x += w + kGap;
            lineHeight = std::max(lineHeight, h);
        }
        y += lineHeight + 6;
    };
    flow({{nullptr, lblRecipe}, {nullptr, lblStation}}, true);
    // The indexes follow the order in which the constructor filled fieldLabels_.
    flow({{fieldLabels_[0], edOperator},
          {fieldLabels_[1], edLot},
          {fieldLabels_[2], edLabel},
          {nullptr, cbRetest},
          {nullptr, bReport},
          {nullptr, bStopTaking}},
         true);
    flow({{nullptr, lblPassed},
          {nullptr, lblFailed},
          {nullptr, lblErrors},
          {nullptr, lblAborted},
          {nullptr, lblYield},
          {nullptr, lblRate}},
         false);
    return y;
}

// Puts the tiles row by row in the order of tiles_, with equal sizes. Eight tiles on 1200 by 600
// get four columns, a width of (1200 - 18) / 4 = 295 and a height of (600 - 6) / 2 = 297; the tile
// with index 5 then stands at x 301, y 303. Pixels left over by the division stay free at the
// right and bottom.
void StationBoard::ArrangeTiles()
{
    const int n = static_cast<int>(tiles_.size());
    if (n == 0) return;
    const QSize area = tileArea->size();
    const int gap = 6;
    const int cols = TileColumns(n, area);
    const int rows = (n + cols - 1) / cols;
    const int w = std::max(1, (area.width() - gap * (cols - 1)) / cols);
    const int h = std::max(1, (area.height() - gap * (rows - 1)) / rows);
    for (int i = 0; i < n; ++i)
        tiles_[static_cast<std::size_t>(i)]->setGeometry((i % cols) * (w + gap), (i / cols) * (h + gap), w, h);
}

void StationBoard::ShowCounts()
{
    // While the station runs the rate is worked out against its clock, so it
    // moves between units too; once it ended, to its last event.
    const auto rate = clock_ != nullptr && !ended_ ? view_.UnitsPerHourAt(clock_->NowMs()) : view_.tally().UnitsPerHour();
    const station::CountTexts c = station::Counts(view_.tally(), rate);
    lblPassed->setText(Q(c.passed));
    lblFailed->setText(Q(c.failed));
    lblErrors->setText(Q(c.errors));
    lblAborted->setText(Q(c.aborted));
    lblYield->setText(Q(c.yield));
    lblRate->setText(Q(c.rate));
    // A longer count can need another line in the header.
    ArrangeHeader();
}

namespace {

// The lot as a file name on any system: what a folder name cannot hold is
// written as "_".
QString ReportFileName(const std::string& lot)
{
    QString name = Q(lot);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c)) c = QLatin1Char('_');
    // A leading dot would hide the file on Linux. The lot "A/1:2" becomes "A_1_2.html", and ".x"
    // becomes "_.x.html".
    if (name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".html");
}

} // namespace

// Writes the report of the committed lot_, not of text still being typed, and returns its path. An
// empty result means that no report was written: no lot, no folder chosen, the history off or
// unreadable, or an error while writing; apart from a cancelled folder choice, a box says which.
QString StationBoard::WriteLotReport()
{
    const QString caption = Q(Tr("Bericht"));
    if (lot_.empty()) {
        ui_.ShowError(this, caption, Q(Tr("Bericht: erst ein Los eintragen (Feld \"Los:\", mit Enter)")));
        return {};
    }
    const auto preferences = OpenPreferenceStore();
    QString folder = preferences->value(QString::fromLatin1(kReportFolderPreference)).toString();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = ui_.ChooseFolder(this, Q(Tr("Ordner für die Berichte der Lose")), QDir::homePath());
        if (folder.isEmpty()) return {};
        preferences->setValue(QString::fromLatin1(kReportFolderPreference), folder);
        // Written out at once, so the choice holds even if the program does not end in the
        // ordinary way.
        preferences->sync();
    }
    // The units finished last are in the report too.
    if (setup_.recorder) setup_.recorder->Flush();

    const std::string setting = frontend::ChooseSetting(
        "", preferences->value(QString::fromLatin1(frontend::kHistoryPreferenceKey)).toString().toStdString());
    std::string error;
    const auto location = history::ParseStoreLocation(setting, error);
    // A setting that cannot be parsed is told apart from a history switched off: the first shows
    // the parser's message, the second its own text.
    if (!error.empty() || location.kind == history::StoreLocation::Kind::Off) {
        ui_.ShowError(this, caption,
                      Q(error.empty() ? Tr("Bericht: der Verlauf ist ausgeschaltet, es gibt nichts zu berichten")
                                      : error));
        return {};
    }
    const QString path = QDir(folder).filePath(ReportFileName(lot_));
    history::Filter filter;
    filter.lot = lot_;
    report::ReportOutcome outcome;
    // Each override has to be matched by one restore. A StoreError is caught and turned into
    // outcome.error, so it takes the same way out as a failed report and the cursor is back before
    // the box opens. This counts on a fresh outcome not being ok.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        auto store = history::OpenForReading(location);
        outcome = report::WriteReport(*store, filter, {path.toStdString(), {}, {}}, setup_.language,
                                      std::string("vorlo-manager ") + kToolVersion);
    } catch (const history::StoreError& e) {
        outcome.error = e.what();
    }
    QApplication::restoreOverrideCursor();
    if (!outcome.ok) {
        ui_.ShowError(this, caption, Q(outcome.error));
        return {};
    }
    Say(Q(Format(Tr("Bericht: %s geschrieben (%lld Einheiten)").c_str(), path.toStdString().c_str(),
                 static_cast<long long>(outcome.report.units))),
        palette().color(QPalette::WindowText));
    // The report exists by now, so a missing viewer only changes the status line and the path is
    // returned all the same.
    if (!ui_.OpenDocument(path))
        Say(Q(Format(Tr("Bericht: kein Programm öffnet %s").c_str(), path.toStdString().c_str())),
            QColor(0xE6, 0x5C, 0x00));
    return path;
}

// The field shows control characters escaped. Text that still equals the shown form was not
// edited, so the stored value is kept; reading it back would turn a tab in a lot's name into the
// characters of its escape.
std::string StationBoard::FieldValue(const QLineEdit* field, const std::string& shown)
{
    const QString text = field->text().trimmed();
    if (text == Shown(shown).trimmed()) return std::string(Trimmed(shown));
    return text.toStdString();
}

// Each value is compared with its own old one and must be read before that is replaced. Without a
// station the members alone change, and Start() takes them from there.
void StationBoard::CommitLotAndOperator()
{
    lot_ = FieldValue(edLot, lot_);
    operator_ = FieldValue(edOperator, operator_);
    if (station_) station_->SetLotAndOperator(lot_, frontend::StationOperator(operator_));
}

void StationBoard::CommitLabel()
{
    const std::string label(Trimmed(edLabel->text().toStdString()));
    // Emptied even when only blanks were entered, so the next scan does not land behind them.
    edLabel->clear();
    if (label.empty()) return;
    if (station_) station_->AddLabel(label);
    else labelsBeforeStart_.push_back(label);
    Say(Q(Format(Tr("Etikett für das nächste Gerät: %s").c_str(), ControlsEscaped(label).c_str())),
        palette().color(QPalette::WindowText));
}

// Called through the event queue when Run() has returned, or from StopStation(), which has joined
// the worker already; hence the check. It therefore also runs, and emits StationEnded, while the
// window is closing.
void StationBoard::Finished(const station::StationSummary& summary)
{
    if (worker_.joinable()) worker_.join();
    // Set ahead of ShowCounts(), which then takes the rate up to the last event and no longer
    // against the clock.
    ended_ = true;
    rateTimer_->stop();
    bStopTaking->setEnabled(false);
    // The station's final tally replaces the one view_ has kept from the events.
    view_.SetTally(summary.tally);
    ShowCounts();
    if (summary.code)
        Say(Q(Format(Tr("Station ließ sich nicht starten: %s").c_str(), summary.message.c_str())),
            QColor(0xC6, 0x28, 0x28));
    else if (summary.interrupted)
        Say(Q(Tr("Station beendet; unterbrochene Geräte sind neu zu prüfen")), QColor(0xE6, 0x5C, 0x00));
    else if (summary.ranNoUnit)
        // Nothing was tested: not an ordinary end of a shift.
        Say(Shown(Format(Tr("kein Gerät geprüft: %s").c_str(), summary.noUnitReason.c_str())),
            QColor(0xE6, 0x5C, 0x00));
    else
        Say(Q(Tr("Station beendet")), palette().color(QPalette::WindowText));
    emit StationEnded();
}

// Replaces the status line, so only the latest message can be read. The line may now need more or
// less width, hence the new arrangement.
void StationBoard::Say(const QString& text, const QColor& colour)
{
    QPalette pal = lblStation->palette();
    pal.setColor(QPalette::WindowText, colour);
    lblStation->setPalette(pal);
    lblStation->setText(text);
    ArrangeHeader();
}

void StationBoard::KeepGeometry()
{
    const auto store = OpenPreferenceStore();
    store->setValue(QString::fromLatin1(kGeometryPreference), saveGeometry());
}

// The geometry is kept first, while the window is still as the user left it; stopping can take
// until the running units have been interrupted.
void StationBoard::closeEvent(QCloseEvent* event)
{
    KeepGeometry();
    StopStation();
    QWidget::closeEvent(event);
}

// Only listens: the base class's answer lets the event go on to the widget. A widget has its new
// size before its resize event is sent, so placing by that size here is right.
bool StationBoard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tileArea && event->type() == QEvent::Resize) ArrangeTiles();
    if (watched == header && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) PlaceHeader();
    return QWidget::eventFilter(watched, event);
}

// Loads the recipe and returns it only if it is usable as a whole; otherwise the problems found
// are put into one message, a line each, for the box and, if given, the stream.
std::optional<station::Recipe> CheckedRecipe(const std::string& path, UiSeam& ui, QWidget* parent, std::ostream* err)
{
    station::LoadedRecipe loaded = station::LoadRecipe(path);
    if (loaded.ok()) return std::move(loaded.recipe);
    QString text = Q(Format(Tr("Das Rezept %s lässt sich nicht verwenden; die Station startet nicht:").c_str(),
                            path.c_str()));
    for (const auto& p : loaded.problems) text += QStringLiteral("\n") + Q(p.message);
    // Said before the box waits for its answer, for whoever started the
    // board from a script.
    if (err != nullptr) *err << "vorlo-manager: " << text.toStdString() << std::endl;
    ui.ShowError(parent, QStringLiteral("Vorlo-Manager"), text);
    return std::nullopt;
}

} // namespace vorlo
