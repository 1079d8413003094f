// The station's board in the window: the day scenario on virtual time, a
// scanner typing the lot, the tiles' layout at few and many slots, a recipe
// that is refused, and where the board comes back.

#include "app/station_board.h"
#include "common/translate.h"
#include "history/recorder.h"
#include "history/store_factory.h"
#include "history/store_location.h"
#include "station/station_clock.h"
#include "tests/app/app_test_support.h"
#include "tests/app/layout_check.h"
#include "tests/app/text_ink.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vorlo::test {
namespace {

// With its drive letter on Windows: the recipe reads a path without one as
// relative to its own folder.
std::string Scenario(const char* name)
{
    return QFileInfo(QStringLiteral(VORLO_SOURCE_DIR "/sim/scenarios/") + QString::fromLatin1(name))
        .absoluteFilePath()
        .toStdString();
}

// The day's recipe with its files named absolutely, so it can live in a
// scratch folder, and its slots named in the board's language.
std::string DayRecipe(const QTemporaryDir& dir, const std::string& slotWord)
{
    const std::string path = dir.filePath(QStringLiteral("recipe.ini")).toStdString();
    std::ofstream out(path, std::ios::binary);
    out << "[recipe]\nname=Vorlo 5 Serie A\nhardwareId=5001\nretries=1\nfinalRead=yes\n\n"
        << "[firmware]\nfile=" << Scenario("station-firmware.hex") << "\n"
        << "sha256=99d5c55ab335a97eb078699b715f59ce46492e3b6c904508a7e174b192a3107f\nversion=5.4\n\n"
        << "[settings]\nfile=" << Scenario("station-settings.ini") << "\n\n[slots]\n";
    for (int i = 1; i <= 4; ++i) out << "0x0001000" << i << "=" << slotWord << " " << i << "\n";
    return path;
}

StationBoardSetup DaySetup(const std::string& recipePath)
{
    StationBoardSetup s;
    const station::LoadedRecipe loaded = station::LoadRecipe(recipePath);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.problems.front().message);
    s.recipe = loaded.recipe;
    s.driver.simulated = true;
    s.driver.scenarioPath = Scenario("station-day.json");
    s.virtualTime = true;
    s.units = 12;
    s.lot = "L1";
    return s;
}

// Lets the window's thread take what the station sent until done() holds;
// the limit only keeps a broken station from hanging the suite.
template <class Done>
bool TurnUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QApplication::processEvents();
    return true;
}

// What a barcode scanner does: the characters as key presses, then Enter.
void Scan(QLineEdit* field, const QString& text, bool enter = true)
{
    field->setFocus();
    const auto press = [field](int key, const QString& t) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, t);
        QApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, t);
        QApplication::sendEvent(field, &up);
    };
    for (const QChar c : text) press(c.isLetter() ? c.toUpper().unicode() : c.unicode(), QString(c));
    if (enter) press(Qt::Key_Return, QStringLiteral("\r"));
}

class LanguageScope {
public:
    explicit LanguageScope(const std::string& language) { SetupTranslation(nullptr, language); }
    // The other tests of this program expect the German catalogue.
    ~LanguageScope() { SetupTranslation(nullptr, "de"); }
};

struct DayTexts {
    const char* language;
    const char* slotWord;
    std::vector<std::string> finalNames;  // the tiles' accessible names at the end
    std::vector<std::string> thirdSlot;   // what slot 3's name went through
    std::vector<std::string> counts;      // passed, failed, errors, aborted, yield
};

void PrintTo(const DayTexts& t, std::ostream* os) { *os << t.language; }

class StationBoardDay : public ::testing::TestWithParam<DayTexts> {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

TEST_P(StationBoardDay, twelveUnits_tilesKeepTheirVerdictAndTheHeaderCountsThem)
{
    const DayTexts& want = GetParam();
    LanguageScope language(want.language);
    QTemporaryDir dir;
    ScriptedUi ui;
    StationBoard board(DaySetup(DayRecipe(dir, want.slotWord)), ui);
    board.resize(1366, 700);
    board.show();
    QApplication::processEvents();
    KeepPicture(board.grab().toImage(), "station-board-before", want.language);

    std::map<std::string, std::vector<std::string>> seen; // per slot, each change of its name
    QImage during;
    QObject::connect(&board, &StationBoard::TileChanged, &board, [&](const QString& slot) {
        StationTile* t = board.Tile(slot.toStdString());
        ASSERT_NE(t, nullptr);
        auto& names = seen[slot.toStdString()];
        const std::string name = t->accessibleName().toStdString();
        if (names.empty() || names.back() != name) names.push_back(name);
        if (during.isNull() && board.tally().Finished() == 5) during = board.grab().toImage();
    });
    board.Start();
    ASSERT_TRUE(TurnUntil([&] { return board.Ended(); }));
    KeepPicture(during, "station-board-during", want.language);
    KeepPicture(board.grab().toImage(), "station-board-after", want.language);

    EXPECT_EQ(board.tally().passed, 9);
    EXPECT_EQ(board.tally().failed, 2);
    EXPECT_EQ(board.tally().errors, 0);
    EXPECT_EQ(board.tally().aborted, 1);
    const std::vector<QLabel*> counts = {board.lblPassed, board.lblFailed, board.lblErrors, board.lblAborted,
                                         board.lblYield};
    for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i]->text().toStdString(), want.counts[i]);
    std::vector<std::string> names;
    for (StationTile* t : board.Tiles()) names.push_back(t->accessibleName().toStdString());
    EXPECT_EQ(names, want.finalNames);
    EXPECT_EQ(seen[std::string(want.slotWord) + " 3"], want.thirdSlot);
    // One sound per verdict, a pass told apart from a fail.
    EXPECT_EQ(std::count(ui.beeps.begin(), ui.beeps.end(), kPassBeep), 9);
    EXPECT_EQ(std::count(ui.beeps.begin(), ui.beeps.end(), kFailBeep), 2);
    EXPECT_EQ(ui.beeps.size(), 11u);
    // The board stays with the final counts; there is nothing left to stop.
    EXPECT_TRUE(board.isVisible());
    EXPECT_FALSE(board.bStopTaking->isEnabled());
    EXPECT_TRUE(ui.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    App, StationBoardDay,
    ::testing::Values(
        DayTexts{"de",
                 "Platz",
                 {"Platz 1: Fehler", "Platz 2: Bestanden", "Platz 3: Bestanden", "Platz 4: Bestanden"},
                 {"Platz 3: leer", "Platz 3: läuft", "Platz 3: Bestanden", "Platz 3: leer", "Platz 3: läuft",
                  "Platz 3: Abgebrochen", "Platz 3: läuft", "Platz 3: Bestanden"},
                 {"Bestanden: 9", "Fehler: 2", "Störungen: 0", "Abgebrochen: 1", "Ausbeute: 81,8 %"}},
        DayTexts{"en",
                 "Slot",
                 {"Slot 1: Failed", "Slot 2: Passed", "Slot 3: Passed", "Slot 4: Passed"},
                 {"Slot 3: empty", "Slot 3: running", "Slot 3: Passed", "Slot 3: empty", "Slot 3: running",
                  "Slot 3: Aborted", "Slot 3: running", "Slot 3: Passed"},
                 {"Passed: 9", "Failed: 2", "Errors: 0", "Aborted: 1", "Yield: 81.8 %"}}),
    [](const auto& info) { return std::string(info.param.language); });

// The scanner's value counts from the Enter on, for the units that start
// afterwards; what is typed without Enter does not count. The test takes part
// in the station's virtual time, so the day stands still while it types.
TEST(StationBoard, scannedLotAndOperator_recordedForTheUnitsStartedAfterEnter)
{
    if (!history::HasSqlite()) GTEST_SKIP() << "this build records nothing without SQLite";
    ClearPreferences();
    QTemporaryDir dir;
    const std::string store = dir.filePath(QStringLiteral("history.sqlite")).toStdString();
    const history::StoreLocation location{history::StoreLocation::Kind::Sqlite, store};
    auto recorder = std::make_unique<history::Recorder>(location, store, [](const std::string&) {});
    station::SharedVirtualClock clock;
    ScriptedUi ui;
    {
        StationBoardSetup setup = DaySetup(DayRecipe(dir, "Platz"));
        setup.clock = &clock;
        setup.recorder = recorder.get();
        StationBoard board(std::move(setup), ui);
        board.show();
        board.edLot->selectAll();
        Scan(board.edLot, QStringLiteral("LOT-A"));
        Scan(board.edOperator, QStringLiteral("Anna"));
        Scan(board.edLot, QStringLiteral("X"), false); // typed on, never entered

        clock.Join();
        bool slotsSeen = false;
        QObject::connect(&board, &StationBoard::TileChanged, &board, [&] { slotsSeen = true; });
        board.Start();
        ASSERT_TRUE(TurnUntil([&] { return slotsSeen; }));
        // The first four units are done and out by then, the next go in at 80 s.
        clock.SleepUntilMs(75000.0);
        QApplication::processEvents();
        EXPECT_EQ(board.tally().Finished(), 4);
        board.edLot->selectAll();
        Scan(board.edLot, QStringLiteral("LOT-B"));
        clock.Leave();
        ASSERT_TRUE(TurnUntil([&] { return board.Ended(); }));
    }
    recorder.reset(); // everything written

    const auto read = history::OpenForReading(location);
    history::Filter filter;
    filter.operation = "station-unit";
    std::map<int, std::pair<std::string, std::string>> byUnit; // unit: lot, operator
    for (const auto& r : read->Query(filter)) {
        const auto details = nlohmann::json::parse(r.details);
        byUnit[details.at("unit").get<int>()] = {details.at("lot").get<std::string>(), r.user};
    }
    ASSERT_EQ(byUnit.size(), 12u);
    for (const auto& [unit, who] : byUnit) {
        EXPECT_EQ(who.first, unit <= 4 ? "LOT-A" : "LOT-B") << "unit " << unit;
        EXPECT_EQ(who.second, "Anna") << "unit " << unit;
    }
}

// A label scanned (Enter) goes with the next unit that starts, the retest
// toggle with every unit started after it; each tile shows its slot's count
// and yield, and a suspect fixture is marked on its tile.
TEST(StationBoard, labelAndRetest_recordedWithTheirUnits_tilesShowCountYieldAndASuspectFixture)
{
    if (!history::HasSqlite()) GTEST_SKIP() << "this build records nothing without SQLite";
    ClearPreferences();
    QTemporaryDir dir;
    const std::string store = dir.filePath(QStringLiteral("history.sqlite")).toStdString();
    const history::StoreLocation location{history::StoreLocation::Kind::Sqlite, store};
    auto recorder = std::make_unique<history::Recorder>(location, store, [](const std::string&) {});
    station::SharedVirtualClock clock;
    ScriptedUi ui;
    {
        StationBoardSetup setup = DaySetup(DayRecipe(dir, "Platz"));
        setup.clock = &clock;
        setup.recorder = recorder.get();
        StationBoard board(std::move(setup), ui);
        board.resize(1366, 700);
        board.show();
        Scan(board.edLabel, QStringLiteral("U-1"));
        EXPECT_EQ(board.edLabel->text(), QString()); // ready for the next scan
        clock.Join();
        bool slotsSeen = false;
        QObject::connect(&board, &StationBoard::TileChanged, &board, [&] { slotsSeen = true; });
        board.Start();
        ASSERT_TRUE(TurnUntil([&] { return slotsSeen; }));
        clock.SleepUntilMs(75000.0);
        QApplication::processEvents();
        EXPECT_EQ(board.tally().Finished(), 4);
        board.cbRetest->setChecked(true);
        Scan(board.edLabel, QStringLiteral("U-5"));
        clock.Leave();
        ASSERT_TRUE(TurnUntil([&] { return board.Ended(); }));

        StationTile* first = board.Tile("Platz 1");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->lblFigures->text(), QStringLiteral("3 Einheiten, Ausbeute 66,7 %"));
        EXPECT_FALSE(first->flagged());
        station::StationEvent suspect;
        suspect.kind = station::StationEvent::Kind::SlotSuspect;
        suspect.slot = "Platz 1";
        suspect.portId = first->portId();
        suspect.message = "Platz 1: 3 Fehler in Folge (no-answer): Kontakte prüfen";
        board.Apply(suspect);
        EXPECT_TRUE(first->flagged());
        EXPECT_TRUE(first->lblFigures->text().startsWith(QStringLiteral("⚠ 3 Einheiten"))) << first->lblFigures->text().toStdString();
        EXPECT_TRUE(first->accessibleName().contains(QStringLiteral("Kontakte prüfen")));
        EXPECT_EQ(first->lblFigures->toolTip().toStdString(), suspect.message);
        const auto faults = LayoutFaults(&board);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
    recorder.reset();

    const auto read = history::OpenForReading(location);
    history::Filter filter;
    filter.operation = "station-unit";
    std::map<int, nlohmann::json> byUnit;
    for (const auto& r : read->Query(filter)) {
        const auto details = nlohmann::json::parse(r.details);
        byUnit[details.at("unit").get<int>()] = details;
    }
    ASSERT_EQ(byUnit.size(), 12u);
    for (const auto& [unit, d] : byUnit) {
        EXPECT_EQ(d.at("retest"), unit > 4) << "unit " << unit;
        const std::string label = unit == 1 ? "U-1" : unit == 5 ? "U-5" : "";
        EXPECT_EQ(d.value("label", ""), label) << "unit " << unit;
    }
}

station::StationEvent Event(station::StationEvent::Kind kind, std::uint32_t id, const std::string& slot)
{
    station::StationEvent e;
    e.kind = kind;
    e.slot = slot;
    e.portId = id;
    return e;
}

struct LayoutCase {
    int count;
    const char* language;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.count << " slots, " << c.language; }

class StationBoardLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

// Every tile in each state there is, the longest words and lines included:
// on a laptop's screen nothing overlaps, every text shows, and up to eight
// slots the state word is readable from afar.
TEST_P(StationBoardLayout, laptopScreen_tilesApartTextsFitWordsLarge)
{
    const LayoutCase c = GetParam();
    LanguageScope language(c.language);
    using K = station::StationEvent::Kind;
    StationBoardSetup setup;
    setup.recipe.name = "Vorlo 5 Serie A";
    setup.recipe.sha256 = std::string(64, 'a');
    for (int i = 0; i < c.count; ++i)
        setup.recipe.slotNames[0x00020001u + static_cast<std::uint32_t>(i)] = "Platz " + std::to_string(i + 1);
    ScriptedUi ui;
    StationBoard board(std::move(setup), ui);
    board.resize(1366, 700);
    board.show();
    QApplication::processEvents();

    const std::vector<StationTile*> tiles = board.Tiles();
    ASSERT_EQ(static_cast<int>(tiles.size()), c.count);
    for (int i = 0; i < c.count; ++i) {
        const std::uint32_t id = 0x00020001u + static_cast<std::uint32_t>(i);
        const std::string slot = tiles[static_cast<std::size_t>(i)]->slot();
        board.Apply(Event(K::SlotAdded, id, slot));
        if (i % 7 == 1) continue; // empty
        auto e = Event(K::UnitStarted, id, slot);
        e.unit = i + 1;
        e.stepCount = 6;
        board.Apply(e);
        e.kind = K::StepProgress;
        e.step = "output-test";
        e.stepIndex = 5;
        e.progress = 0.5;
        board.Apply(e);
        if (i % 7 == 2) continue; // running
        e.kind = K::UnitFinished;
        const station::UnitResult results[] = {station::UnitResult::Pass, station::UnitResult::Fail,
                                                station::UnitResult::Error, station::UnitResult::Aborted};
        e.result = results[static_cast<std::size_t>(i % 4)];
        e.step = "settings";
        e.message = "1 Bytes nicht übernommen (Adresse 8: gesendet 0x00, zurückgelesen 0x01), und noch viel mehr";
        board.Apply(e);
    }
    QApplication::processEvents();

    const auto faults = LayoutFaults(&board);
    EXPECT_TRUE(faults.empty()) << faults.front();
    const auto missing = MissingTexts(&board);
    EXPECT_TRUE(missing.empty()) << missing.front();
    const QRect area = board.tileArea->rect();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_TRUE(area.contains(tiles[i]->geometry())) << tiles[i]->slot();
        for (std::size_t j = i + 1; j < tiles.size(); ++j)
            EXPECT_FALSE(tiles[i]->geometry().intersects(tiles[j]->geometry()))
                << tiles[i]->slot() << " and " << tiles[j]->slot();
        if (c.count <= 8) {
            EXPECT_GE(tiles[i]->lblState->font().pixelSize(), 24) << tiles[i]->slot();
        }
        // The state word is whole on its tile.
        const QLabel* word = tiles[i]->lblState;
        EXPECT_LE(word->fontMetrics().horizontalAdvance(word->text()), word->width()) << tiles[i]->slot();
    }
    KeepPicture(board.grab().toImage(), ("station-board-" + std::to_string(c.count) + "-slots").c_str(), c.language);
}

INSTANTIATE_TEST_SUITE_P(App, StationBoardLayout,
                         ::testing::Values(LayoutCase{1, "de"}, LayoutCase{8, "de"}, LayoutCase{8, "en"},
                                           LayoutCase{32, "de"}, LayoutCase{32, "en"}),
                         [](const auto& info) {
                             return std::to_string(info.param.count) + "_" + info.param.language;
                         });

// A status that needs a line of its own once the board is up: the header
// takes the line and the tiles move down; nothing of it reaches over them.
TEST(StationBoard, longerStatusOnANarrowBoard_headerGrowsAboveTheTiles)
{
    ClearPreferences();
    StationBoardSetup setup;
    setup.recipe.name = "Vorlo 5 Serie A";
    setup.recipe.sha256 = std::string(64, 'a');
    setup.recipe.slotNames[0x00020001u] = "Platz 1";
    ScriptedUi ui;
    StationBoard board(std::move(setup), ui);
    board.resize(900, 600);
    board.show();
    QApplication::processEvents();
    const int before = board.header->height();
    board.Say(QStringLiteral("Keine neuen Geräte mehr; laufende werden fertig, dann endet die Station"), Qt::black);
    QApplication::processEvents();
    EXPECT_GT(board.header->height(), before);
    for (QWidget* w : board.header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(board.header->rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_GT(board.tileArea->geometry().top(), board.header->geometry().bottom());
    ClearPreferences();
}

// Names and messages with control characters show escaped on the board; the
// operator field shows whom the records name when nobody was given (the
// account); the units per hour move on with the station's clock between
// units, not only at their verdicts.
TEST(StationBoard, escapedNames_operatorOfTheRecords_unitsPerHourMoveWithTheClock)
{
    ClearPreferences();
    QTemporaryDir dir;
    const std::string scenario = dir.filePath(QStringLiteral("one.json")).toStdString();
    std::ofstream(scenario, std::ios::binary) << R"({"adapters": [{"chipType": 5, "portId": 65537, "units": []}]})";
    const std::string slot = "Platz\x1b[31m1\a";
    StationBoardSetup setup;
    setup.recipe.name = "Serie\x1b]0;x\a A";
    setup.recipe.sha256 = std::string(64, 'a');
    setup.recipe.slotNames[65537u] = slot;
    setup.driver.simulated = true;
    setup.driver.scenarioPath = scenario;
    station::SharedVirtualClock clock;
    setup.clock = &clock;
    ScriptedUi ui;
    StationBoard board(std::move(setup), ui);
    board.show();
    QApplication::processEvents();

    // What a label shows holds no control character: no line break, no escape.
    const auto plain = [](const QString& text) {
        for (const QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        return true;
    };
    EXPECT_EQ(board.lblRecipe->text().toStdString(), "Rezept: Serie\\x1B]0;x\\x07 A (aaaaaaaaaaaa)");
    EXPECT_TRUE(plain(board.windowTitle()));
    StationTile* tile = board.Tile(slot);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->lblSlot->text().toStdString(), "Platz\\x1B[31m1\\x07");
    EXPECT_EQ(tile->accessibleName().toStdString(), "Platz\\x1B[31m1\\x07: kein Adapter");
    EXPECT_TRUE(board.edOperator->text().isEmpty());
    EXPECT_EQ(board.edOperator->placeholderText().toStdString(), history::OperatorName());

    clock.Join(); // the station's time stands still until this test sleeps
    board.Start();
    ASSERT_TRUE(TurnUntil([&] { return tile->state() == StationTile::State::Empty; }));
    using K = station::StationEvent::Kind;
    station::StationEvent e;
    e.slot = slot;
    e.portId = 65537u;
    e.unit = 1;
    e.kind = K::UnitStarted;
    e.stepCount = 4;
    board.Apply(e);
    e.kind = K::UnitFinished;
    e.ms = 60000.0;
    e.result = station::UnitResult::Fail;
    e.step = "settings";
    e.message = "Adresse 8\nweicht ab\a";
    board.Apply(e);
    EXPECT_EQ(tile->toolTip().toStdString(), "Einstellungen: Adresse 8\\x0Aweicht ab\\x07");
    EXPECT_TRUE(plain(tile->lblMessage->text()));
    EXPECT_EQ(board.lblRate->text().toStdString(), "Einheiten/h: 60");
    station::StationEvent notice;
    notice.kind = K::Notice;
    notice.message = "Firmware-Datei\x1b[2J geändert";
    board.Apply(notice);
    EXPECT_EQ(board.lblStation->text().toStdString(), "Firmware-Datei\\x1B[2J geändert");

    // An hour on: one unit in it, without another event.
    clock.SleepUntilMs(3600000.0);
    EXPECT_TRUE(TurnUntil([&] { return board.lblRate->text() == QStringLiteral("Einheiten/h: 1"); }))
        << board.lblRate->text().toStdString();
    clock.Leave();
    board.StopStation();
    ClearPreferences();
}

// A recipe the station could not run is refused before anything starts, in
// a message box that names the file and what is wrong with it.
TEST(StationBoard, refusedRecipe_saidInAMessageBoxNamingFileAndProblem)
{
    QTemporaryDir dir;
    const std::string broken = dir.filePath(QStringLiteral("broken.ini")).toStdString();
    std::ofstream(broken, std::ios::binary) << "[recipe]\nname=x\nhardwareId=5001\ncolour=blue\n";
    const std::string missing = dir.filePath(QStringLiteral("missing.ini")).toStdString();
    for (const std::string& path : {broken, missing}) {
        const station::LoadedRecipe loaded = station::LoadRecipe(path);
        ASSERT_FALSE(loaded.ok()) << path;
        ScriptedUi ui;
        EXPECT_FALSE(CheckedRecipe(path, ui));
        ASSERT_EQ(ui.errors.size(), 1u) << path;
        const std::string said = ui.errors.front().toStdString();
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_NE(said.find(loaded.problems.front().message), std::string::npos) << said;
    }
}

// Closed while units run: the station stops taking units, the running ones
// are interrupted, and the window waits for the station's end.
// A station stopped before it tested anything says why on its status line,
// in either language.
TEST(StationBoard, stoppedWithoutAUnitTested_saysWhy)
{
    for (const char* language : {"de", "en"}) {
        LanguageScope scope(language);
        QTemporaryDir dir;
        ScriptedUi ui;
        StationBoardSetup setup = DaySetup(DayRecipe(dir, "Platz"));
        const QString none = dir.filePath("none.json");
        {
            QFile f(none);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"({"adapters": []})");
        }
        setup.driver.scenarioPath = none.toStdString();
        setup.units = 0;
        StationBoard board(std::move(setup), ui);
        board.show();
        board.Start();
        board.bStopTaking->click();
        ASSERT_TRUE(TurnUntil([&] { return board.Ended(); }));
        EXPECT_EQ(board.lblStation->text().toStdString(), std::string(language) == "de"
                                                                ? "kein Gerät geprüft: kein Adapter gefunden"
                                                                : "0 units tested: zero adapters found");
    }
}

TEST(StationBoard, closedWhileRunning_waitsForTheStationsEnd)
{
    ClearPreferences();
    QTemporaryDir dir;
    ScriptedUi ui;
    StationBoardSetup setup = DaySetup(DayRecipe(dir, "Platz"));
    setup.units = 0;
    StationBoard board(std::move(setup), ui);
    bool ended = false;
    QObject::connect(&board, &StationBoard::StationEnded, &board, [&] { ended = true; });
    board.show();
    board.Start();
    board.close();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(board.Ended());
    EXPECT_FALSE(board.isVisible());
}

// Where the user left the board is where it comes back; the first time it
// is centred on the screen as the main window is.
TEST(StationBoard, reportButton_writesTheLotsPageIntoTheFolderPickedOnceAndOpensIt)
{
    if (!history::HasSqlite()) GTEST_SKIP() << "this build records nothing without SQLite";
    ClearPreferences();
    QTemporaryDir dir;
    const std::string store = dir.filePath(QStringLiteral("history.sqlite")).toStdString();
    const QByteArray historyBefore = qgetenv("VORLO_HISTORY");
    qputenv("VORLO_HISTORY", QByteArray::fromStdString(store)); // where the board reads its lot from
    const history::StoreLocation location{history::StoreLocation::Kind::Sqlite, store};
    auto recorder = std::make_unique<history::Recorder>(location, store, [](const std::string&) {});
    ScriptedUi ui;
    StationBoardSetup setup = DaySetup(DayRecipe(dir, "Platz"));
    setup.recorder = recorder.get();
    StationBoard board(std::move(setup), ui);
    board.show();
    board.Start();
    ASSERT_TRUE(TurnUntil([&] { return board.Ended(); }));
    ASSERT_NE(board.bReport, nullptr);
    EXPECT_EQ(board.bReport->text(), QStringLiteral("Bericht"));

    // Cancelled: nothing written, nothing kept, nothing said.
    board.bReport->click();
    EXPECT_EQ(ui.folderCaptions.size(), 1u);
    EXPECT_TRUE(ui.opened.empty());
    EXPECT_TRUE(ui.errors.empty());

    const QString folder = dir.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ui.folderAnswers = {folder};
    for (int i = 0; i < 2; ++i) board.bReport->click(); // asked once, kept after
    EXPECT_EQ(ui.folderCaptions.size(), 2u);
    const QString page = QDir(folder).filePath(QStringLiteral("L1.html"));
    EXPECT_EQ(ui.opened, (std::vector<QString>{page, page}));
    EXPECT_TRUE(ui.errors.empty()) << (ui.errors.empty() ? "" : ui.errors.front().toStdString());
    std::ifstream in(page.toStdString(), std::ios::binary);
    const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(html.find("<title>Losbericht L1</title>"), std::string::npos);
    EXPECT_NE(html.find("<td>12</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>81,8 %</td>"), std::string::npos);

    // Without a lot there is nothing to report: said so, nothing opened.
    board.edLot->clear();
    Scan(board.edLot, QString());
    board.bReport->click();
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_TRUE(ui.errors.front().contains(QStringLiteral("Los"))) << ui.errors.front().toStdString();
    EXPECT_EQ(ui.opened.size(), 2u);
    if (historyBefore.isNull()) qunsetenv("VORLO_HISTORY");
    else qputenv("VORLO_HISTORY", historyBefore);
    ClearPreferences();
}

TEST(StationBoard, placeAndSize_keptInThePreferences)
{
    ClearPreferences();
    StationBoardSetup setup;
    setup.recipe.name = "r";
    ScriptedUi ui;
    QRect left;
    {
        StationBoard board(setup, ui);
        board.ShowPlaced();
        QApplication::processEvents();
        const QRect screen = board.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(board.frameGeometry())) << board.frameGeometry().x();
        EXPECT_NEAR(board.frameGeometry().center().x(), screen.center().x(), 2);
        board.setGeometry(100, 120, 900, 600);
        QApplication::processEvents();
        left = board.geometry();
        board.close();
    }
    ASSERT_TRUE(StoredPreference(QString::fromLatin1(StationBoard::kGeometryPreference)));
    StationBoard again(setup, ui);
    again.ShowPlaced();
    QApplication::processEvents();
    EXPECT_EQ(again.geometry(), left);
    ClearPreferences();
}

} // namespace
} // namespace vorlo::test
