// The terminal's board as drawn at a width: every line within it from 20
// columns up (and cut below), the columns that matter kept longest, and
// names with control characters shown escaped.

#include "cli/station_board.h"
#include "common/translate.h"
#include "history/record_text.h"
#include "tests/cli/terminal_screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vorlo::cli {
namespace {

// The board's words are German here, whichever language a command run
// earlier in this process left behind.
class StationBoardLines : public ::testing::Test {
protected:
    void SetUp() override { SetupTranslation(nullptr, "de"); }
};

using K = station::StationEvent::Kind;

// The columns a drawn line takes: its colours take none.
int Shown(const std::string& line)
{
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
            continue;
        }
        text += line[i];
    }
    return static_cast<int>(history::DisplayWidth(text));
}

station::StationEvent Event(K kind, const std::string& slot, std::uint32_t portId)
{
    station::StationEvent e;
    e.kind = kind;
    e.slot = slot;
    e.portId = portId;
    e.ms = 5000.0;
    return e;
}

// Four slots in four states, one named with a colour change and a bell.
void Day(StationBoard& board)
{
    const std::string names[] = {"Platz\x1b[31m1\a", "Platz 2", "Prüfplatz 3 links", "日本"};
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t id = 65537u + static_cast<std::uint32_t>(i);
        board.OnEvent(Event(K::SlotAdded, names[i], id));
        if (i == 3) continue;
        auto e = Event(K::UnitStarted, names[i], id);
        e.unit = i + 1;
        e.stepCount = 4;
        e.ms = 1000.0;
        board.OnEvent(e);
        e.kind = K::StepProgress;
        e.step = "firmware";
        e.stepIndex = 2;
        e.progress = 0.42;
        e.message = "schreibe Block 7 von 14\nund mehr";
        board.OnEvent(e);
        if (i == 2) continue;
        e.kind = K::UnitFinished;
        e.ms = 9000.0;
        e.result = i == 0 ? station::UnitResult::Fail : station::UnitResult::Pass;
        e.step = i == 0 ? "settings" : "";
        e.message = i == 0 ? "1 Bytes nicht übernommen (Adresse 8: gesendet 0x00, zurückgelesen 0x01)"
                           : "alle Schritte bestanden";
        board.OnEvent(e);
    }
}

TEST_F(StationBoardLines, everyLineWithinTheWidth_escapedNames_columnsKeptByWeight)
{
    station::Recipe recipe;
    recipe.name = "Vorlo 5 Serie A\x1b]0;x\a";
    recipe.sha256 = std::string(64, 'a');
    std::ostringstream out;
    StationBoard board(out, StationBoard::Form::Lines, recipe, "L\x1b[2J1", "Ann\x1b[31mRED\a\nX", false);
    Day(board);
    for (int columns = 1; columns <= 120; ++columns) {
        SCOPED_TRACE(columns);
        const auto lines = board.BoardLines(columns, 10000.0, true);
        ASSERT_GE(lines.size(), 6u);
        std::string all;
        for (const auto& line : lines) {
            EXPECT_LE(Shown(line), columns) << line;
            all += line + "\n";
        }
        // Only the board's own colours are escape sequences; nothing rings.
        for (std::size_t at = all.find('\x1b'); at != std::string::npos; at = all.find('\x1b', at + 1)) {
            const std::string seq = all.substr(at, 5);
            EXPECT_TRUE(seq.rfind("\x1b[0m", 0) == 0 || (seq[1] == '[' && seq[4] == 'm')) << all;
        }
        EXPECT_EQ(all.find('\a'), std::string::npos);
        if (columns < 20) continue;
        // From 20 columns: every slot's line starts with its name and shows its state.
        EXPECT_NE(all.find("Platz\\x"), std::string::npos) << all;
        EXPECT_NE(all.find("FEHLER"), std::string::npos) << all;
        EXPECT_NE(all.find("BESTANDEN"), std::string::npos) << all;
        EXPECT_NE(all.find("läuft"), std::string::npos) << all;
        EXPECT_NE(all.find("Ausbeute"), std::string::npos) << all;
        if (columns >= 40) {
            EXPECT_NE(all.find("Bediener: Ann\\x1B[31mRED\\x07\\x0AX"), std::string::npos) << all;
            EXPECT_NE(all.find("Los: L\\x1B[2J1"), std::string::npos) << all;
            EXPECT_NE(all.find("2/4  42%"), std::string::npos) << all;
        }
        // The failed unit's time, once the names and states leave room.
        if (columns >= 44) {
            EXPECT_NE(all.find("8.0 s"), std::string::npos) << all;
        }
        if (columns >= 80) {
            EXPECT_NE(all.find("65537"), std::string::npos) << all;
            EXPECT_NE(all.find("Einstellungen: 1 Bytes"), std::string::npos) << all;
            EXPECT_NE(all.find("Rezept: Vorlo 5 Serie A\\x1B]0;x\\x07 (aaaaaaaaaaaa)"), std::string::npos) << all;
        }
        if (columns >= 100) {
            EXPECT_NE(all.find("schreibe Block 7 von 14\\x0Aund"), std::string::npos) << all;
        }
    }
}

// Without a terminal, a line per event: names and messages escaped as well.
TEST_F(StationBoardLines, plainLinesEscapeNamesAndMessages)
{
    station::Recipe recipe;
    recipe.name = "R\x1b[1m";
    std::ostringstream out;
    StationBoard board(out, StationBoard::Form::Lines, recipe, "", "Ann\a", false);
    station::StationEvent started;
    started.kind = K::StationStarted;
    board.OnEvent(started);
    Day(board);
    const std::string text = out.str();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\a'), std::string::npos) << text;
    EXPECT_NE(text.find("Rezept: R\\x1B[1m ()  Bediener: Ann\\x07\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Platz\\x1B[31m1\\x07] Adapter 65537 bereit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Platz\\x1B[31m1\\x07] Einheit 1: FEHLER im Schritt settings: 1 Bytes"), std::string::npos)
        << text;
}

// A slot's count and yield on its line once there is room beside the
// message; a suspect or worn fixture said first in the message, in both
// languages.
TEST_F(StationBoardLines, eachSlotShowsItsCountAndYield_aSuspectFixtureIsMarked)
{
    station::Recipe recipe;
    recipe.name = "R";
    std::ostringstream out;
    StationBoard board(out, StationBoard::Form::Lines, recipe, "", "", false);
    for (std::uint32_t id : {65537u, 65538u}) {
        const std::string slot = id == 65537u ? "Platz 1" : "Platz 2";
        board.OnEvent(Event(K::SlotAdded, slot, id));
        for (int unit = 1; unit <= 3; ++unit) {
            auto e = Event(K::UnitFinished, slot, id);
            e.unit = unit;
            const bool pass = id == 65537u && unit != 2;
            e.result = pass ? station::UnitResult::Pass : station::UnitResult::Fail;
            if (!pass) e.code = ErrorCode::NoAnswer;
            e.message = pass ? "ok" : "keine Antwort";
            board.OnEvent(e);
        }
    }
    auto suspect = Event(K::SlotSuspect, "Platz 2", 65538u);
    suspect.message = "Platz 2: 3 Fehler in Folge (no-answer): Kontakte prüfen";
    board.OnEvent(suspect);
    EXPECT_NE(out.str().find("\nPlatz 2: 3 Fehler in Folge (no-answer): Kontakte prüfen\n"), std::string::npos)
        << out.str();
    for (const auto& [language, columns] : {std::pair{"de", 120}, std::pair{"en", 120}, std::pair{"de", 80}}) {
        SetupTranslation(nullptr, language);
        std::string all;
        for (const auto& line : board.BoardLines(columns, 6000.0, false)) all += line + "\n";
        if (columns == 80) {
            // Narrow, the message keeps its room: no figures.
            EXPECT_EQ(all.find("n=3"), std::string::npos) << all;
            continue;
        }
        EXPECT_NE(all.find(std::string("n=3 ") + (language == std::string("de") ? "66,7 %" : "66.7 %")),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find(std::string("n=3 ") + (language == std::string("de") ? "0,0 %" : "0.0 %")),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find("! Platz 2: 3 Fehler in Folge (no-answer)"), std::string::npos) << all;
        EXPECT_EQ(all.find("! Platz 1"), std::string::npos) << all;
    }
    SetupTranslation(nullptr, "de");
    const auto json = StationBoard::EventJson(suspect, board.tally());
    EXPECT_EQ(json["event"], "slot-suspect");
    EXPECT_EQ(json["message"], suspect.message);
}

// After a resize the rows the last drawing took are unknown: the board
// starts again on a cleared screen, the notices said above it said again,
// and nothing of the drawings before is left.
TEST_F(StationBoardLines, aResizeClearsTheScreen_noticesSaidAgain)
{
    station::Recipe recipe;
    recipe.name = "R";
    std::ostringstream out;
    std::string written;
    {
        StationBoard board(out, StationBoard::Form::Terminal, recipe, "L1", "", false);
        board.OnEvent(Event(K::SlotAdded, "Platz 1", 65537u));
        auto notice = Event(K::Notice, "", 0);
        notice.portId.reset();
        notice.message = "Firmware-Datei geändert: es bleibt bei der geprüften";
        board.OnEvent(notice);
        board.OnEvent(Event(K::SlotAdded, "Platz 2", 65538u));
        // Drawn once more for a width the terminal no longer has.
        out << "\x1b[2K" << std::string(79, 'x') << "\n";
        board.TerminalResized();
        written = out.str();
    }
    ASSERT_NE(written.find("\x1b[2J"), std::string::npos) << written;
    // As a terminal gets it: each line end a carriage return and a line feed.
    std::string asSent;
    for (char c : written) asSent += c == '\n' ? std::string("\r\n") : std::string(1, c);
    testing::TerminalScreen screen(80, 24);
    screen.Feed(asSent);
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    std::string shown;
    int notices = 0, headers = 0;
    for (const auto& row : screen.Rows()) {
        shown += row + "\n";
        notices += row.rfind("Firmware-Datei geändert", 0) == 0;
        headers += row.rfind("Rezept: ", 0) == 0;
    }
    EXPECT_EQ(notices, 1) << shown;
    EXPECT_EQ(headers, 1) << shown;
    EXPECT_EQ(shown.find("xxxx"), std::string::npos) << shown;
    EXPECT_LT(shown.find("Firmware-Datei"), shown.find("Rezept: ")) << shown;
}

} // namespace
} // namespace vorlo::cli
