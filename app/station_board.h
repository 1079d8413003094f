#pragma once

#include "frontend/driver_factory.h"
#include "station/recipe.h"
#include "station/slot_view.h"
#include "station/station_event.h"
#include "station/tally.h"

#include <QFrame>
#include <QWidget>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vorlo::history {
class FixtureBook;
class Recorder;
}

namespace vorlo::station {
class Station;
class StationClock;
struct StationSummary;
} // namespace vorlo::station

namespace vorlo {

class UiSeam;

// The beeps of a verdict, told apart by ear on Windows (MessageBeep types):
// the information sound for a pass, the hand for a fail.
constexpr unsigned kPassBeep = 0x40;
constexpr unsigned kFailBeep = 0x10;

struct StationBoardSetup {
    station::Recipe recipe; // checked
    DriverChoice driver;
    bool virtualTime = false;
    // The clock the station runs on; null: its own, virtual or real as
    // virtualTime says.
    station::StationClock* clock = nullptr;
    int units = 0; // stop taking units after this many (0: no limit)
    std::string lot;
    std::string operatorName;
    history::Recorder* recorder = nullptr; // null: nothing recorded
    std::string language = "de";           // of the lot report
    // The fixtures' cycles; null: not kept (the history is off).
    history::FixtureBook* fixtures = nullptr;
};

// One slot of the board: who it is, what it does, readable from afar.
class StationTile final : public QFrame {
public:
    using State = station::SlotState;

    StationTile(const std::string& slot, std::uint32_t portId, QWidget* parent);

    // Draws what the station's view holds of the slot.
    void Show(const station::SlotView& view);
    void Show(State state, const QString& line, const QString& detail);
    void ShowStep(int index, int count, const QString& step, double progress);
    State state() const { return state_; }
    const std::string& slot() const { return slot_; }
    std::uint32_t portId() const { return portId_; }
    // The state as one word, as the tile's accessible name says it.
    static QString Word(State state);

    QLabel* lblSlot = nullptr;
    QLabel* lblPort = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblStep = nullptr;
    QProgressBar* pbStep = nullptr;
    QLabel* lblMessage = nullptr;
    // The slot's units and yield, its fixture's cycles; marked when the
    // fixture is suspect or due for maintenance.
    QLabel* lblFigures = nullptr;
    bool flagged() const { return !warning_.isEmpty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    void ElideLine();
    void ElideStep();
    void ShowFigures(const station::SlotView& view);
    void ElideFigures();

    QString figures_;
    QString warning_;
    std::string slot_;
    std::uint32_t portId_ = 0;
    State state_ = State::NoAdapter;
    QString line_; // the whole of the one short line below the state
    QString stepText_;
    QSize arranged_; // the size the labels were last laid out for
};

// The production station in a window of its own: a header with the recipe,
// the operator and lot a scanner types into, the counts and the button that
// stops taking units; below it a tile per slot. The station runs on a thread
// of its own; its events come over to the window's thread one by one.
class StationBoard final : public QWidget {
    Q_OBJECT
public:
    StationBoard(StationBoardSetup setup, UiSeam& ui, QWidget* parent = nullptr);
    // Interrupts running units and waits for the station's end.
    ~StationBoard() override;

    // Where and how large the board was last time, else centred on the
    // screen as the main window is; then shown.
    void ShowPlaced();
    void Start();
    // Stops taking units, interrupts the running ones and waits for the
    // station to end; the board then shows the final counts.
    void StopStation();
    bool Ended() const { return ended_; }
    const station::Tally& tally() const { return view_.tally(); }
    std::vector<StationTile*> Tiles() const { return tiles_; }
    StationTile* Tile(const std::string& slot) const;

    // One event of the station, on the window's thread.
    void Apply(const station::StationEvent& event);
    // A line on the board's status, beside the recipe.
    void Say(const QString& text, const QColor& colour);

    static constexpr const char* kGeometryPreference = "StationBoardGeometry";
    // The folder the lot reports go to, picked once.
    static constexpr const char* kReportFolderPreference = "ReportFolder";

    // Writes the report of the current lot into the report folder and opens
    // it in the browser; the path written, or empty when there is none.
    QString WriteLotReport();

    QLabel* lblRecipe = nullptr;
    QLabel* lblStation = nullptr;
    QLineEdit* edOperator = nullptr;
    QLineEdit* edLot = nullptr;
    // A unit label (a scan, or typed and Enter): the next unit that starts
    // gets it. Retest: the units started from now on are retests.
    QLineEdit* edLabel = nullptr;
    QCheckBox* cbRetest = nullptr;
    QPushButton* bStopTaking = nullptr;
    QPushButton* bReport = nullptr;
    QLabel* lblPassed = nullptr;
    QLabel* lblFailed = nullptr;
    QLabel* lblErrors = nullptr;
    QLabel* lblAborted = nullptr;
    QLabel* lblYield = nullptr;
    QLabel* lblRate = nullptr;
    QWidget* header = nullptr;
    QWidget* tileArea = nullptr;

signals:
    void TileChanged(const QString& slot);
    void StationEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Listener;

    StationTile* TileFor(const station::StationEvent& event);
    void ArrangeHeader();
    void PlaceHeader();
    // The height the header's lines take at a width; placed there when place.
    int FlowHeader(int width, bool place) const;
    void ArrangeTiles();
    void ShowCounts();
    void CommitLotAndOperator();
    void CommitLabel();
    // The field's text as the value it stands for: a value shown escaped
    // and left as it was is the value itself.
    static std::string FieldValue(const QLineEdit* field, const std::string& shown);
    void Finished(const station::StationSummary& summary);
    void KeepGeometry();

    StationBoardSetup setup_;
    UiSeam& ui_;
    station::StationView view_;
    std::vector<StationTile*> tiles_;
    std::vector<QWidget*> fieldLabels_; // the operator's and the lot's captions
    std::string lot_;
    std::string operator_;
    std::vector<std::string> labelsBeforeStart_; // scanned before the station ran
    std::unique_ptr<station::StationClock> ownClock_;
    station::StationClock* clock_ = nullptr; // the station's, once started
    QTimer* rateTimer_ = nullptr;            // moves the units per hour on between events
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<station::Station> station_;
    std::thread worker_;
    bool started_ = false;
    bool ended_ = false;
};

// Reads and checks the recipe as the station will run it. A recipe with a
// problem is refused in a message box naming the file and every problem
// (and on err first, when given).
std::optional<station::Recipe> CheckedRecipe(const std::string& path, UiSeam& ui, QWidget* parent = nullptr,
                                             std::ostream* err = nullptr);

// The columns of a grid of count tiles that makes them as large as the area
// allows, each about 4:3.
int TileColumns(int count, const QSize& area);

} // namespace vorlo
