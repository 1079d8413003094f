/*
 * Types into the log of the main window, which doubles as its console, and checks what the
 * keywords in it switch. The log is input and output at once: a key makes the console look at the
 * text already there, and a rule that replies replaces that text with its answer. Most tests
 * therefore fill Memo1, send one key through PressKey, and read the form's flags, the log and the
 * stored preferences. The last two tests treat the log as a plain display, for clearing and
 * wrapping.
 */
#include "tests/app/app_test_support.h"

#include "app/console.h"
#include "sim/simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// Sends press and release straight to the widget, whatever has the focus, and both are handled by
// the time it returns. The text is what the key would insert; without one, as with Shift, the key
// sets off the rules and adds nothing to the log.
void PressKey(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

struct ConsoleCase {
    const char* scenario;
    const char* memoText; // what the log holds when a key goes down
    bool warnings;
    bool admin;
    bool dataOutput;
    bool editorShown;
    std::vector<std::string> log;      // the log afterwards
    // Empty means the preference was never written, which is not the same as a stored 0.
    std::optional<int> storedWarning;  // preference "Warning" afterwards
    std::optional<int> storedAdmin;    // preference "Admin" afterwards
};

// Start state of every case: prompts on, service mode off, no data output.
TEST_F(ConsoleTest, keywordsInLog_fireTheirRulesInOrder)
{
    // The rules run in a fixed order: prompts off, prompts on, service mode on, service mode off.
    // All of them judge the text as it was when the key went down. For "qorvu yes warning no" all
    // four match: Warning is stored as 0 and then 1, Admin as 1 and then 0, and only the last
    // reply remains in the log. Keywords are found inside other words too, so the "no" in "normal"
    // is enough to complete a rule.
    const ConsoleCase table[] = {
        {"capitals switch the prompts off", "WARNING NO", false, false, false, false,
         {"Warnhinweise wurden deaktiviert !"}, 0, std::nullopt},
        {"warning with yes switches them on", "warning yes", true, false, false, false,
         {"Warnhinweise wurden aktiviert !"}, 1, std::nullopt},
        {"no and yes fire off then on", "warning no yes", true, false, false, false,
         {"Warnhinweise wurden aktiviert !"}, 1, std::nullopt},
        {"service mode on", "qorvu yes", true, true, false, false, {"...wurde aktiviert !"},
         std::nullopt, 1},
        {"yes and no fire on then off", "qorvu yes no", true, false, false, false,
         {"...wurde deaktiviert !"}, std::nullopt, 0},
        {"no inside another word counts", "Referenz für Reaktion [normal]...\nwarning", false,
         false, false, false, {"Warnhinweise wurden deaktiviert !"}, 0, std::nullopt},
        {"no inside a log line ends service mode", "Referenz für Reaktion [normal]...\nqorvu", true,
         false, false, false, {"...wurde deaktiviert !"}, std::nullopt, 0},
        {"words apart in any order", "yes, there is a qorvu", true, true, false, false,
         {"...wurde aktiviert !"}, std::nullopt, 1},
        {"two rules in one key", "warning no qorvu", false, false, false, false,
         {"...wurde deaktiviert !"}, 0, 0},
        {"all four rules in one key", "qorvu yes warning no", true, false, false, false,
         {"...wurde deaktiviert !"}, 1, 0},
        {"fumo switches data output on", "fumo", true, false, true, false,
         {"Datenausgabe wurde temporär aktiviert !"}, std::nullopt, std::nullopt},
        {"wexal does the same", "xxWEXALxx", true, false, true, false,
         {"Datenausgabe wurde temporär aktiviert !"}, std::nullopt, std::nullopt},
        {"lintz shows the editor and keeps the log", "lintz", true, false, false, true, {"lintz"},
         std::nullopt, std::nullopt},
        {"lintz and fumo together", "lintz fumo", true, false, true, true,
         {"Datenausgabe wurde temporär aktiviert !"}, std::nullopt, std::nullopt},
        {"warning alone does nothing", "warning", true, false, false, false, {"warning"},
         std::nullopt, std::nullopt},
        {"no keyword does nothing", "hello yes no", true, false, false, false, {"hello yes no"},
         std::nullopt, std::nullopt},
    };
    for (const ConsoleCase& c : table) {
        // Done for each row, not just once for the test: a Warning or Admin stored by one row
        // would change how the next window starts.
        ClearPreferences();
        SimWindow w(Adapters({}));
        w.Show();
        w.form().Memo1->setPlainText(QString::fromUtf8(c.memoText));
        PressKey(w.form().Memo1, Qt::Key_Shift);
        EXPECT_EQ(w.form().WarningsEnabled, c.warnings) << c.scenario;
        EXPECT_EQ(w.form().AdminMode, c.admin) << c.scenario;
        EXPECT_EQ(w.form().DataOutput, c.dataOutput) << c.scenario;
        EXPECT_EQ(w.form2().isVisible(), c.editorShown) << c.scenario;
        EXPECT_EQ(w.LogLines(), c.log) << c.scenario;
        const auto warning = StoredPreference("Warning");
        const auto admin = StoredPreference("Admin");
        // Converted to int because a settings store may hand a number back as text; an absent
        // value stays absent.
        EXPECT_EQ(warning ? std::optional<int>(warning->toInt()) : std::nullopt, c.storedWarning)
            << c.scenario;
        EXPECT_EQ(admin ? std::optional<int>(admin->toInt()) : std::nullopt, c.storedAdmin)
            << c.scenario;
        for (const char* service : {"bbKal", "bInfo", "cbDeltaTast"})
            EXPECT_EQ(w.Widget(service)->isVisible(), c.admin) << c.scenario << ": " << service;
        // The values line is visible from the start; only switching off hides it.
        const bool switchedOff = c.storedAdmin == std::optional<int>(0);
        EXPECT_EQ(w.Widget("lblValues")->isVisible(), !switchedOff) << c.scenario;
    }
}

// The program gives the window no editor: the console makes it the first time
// it is asked for, in the window's language, and opens that same one again.
TEST_F(ConsoleTest, lintzWithoutAGivenEditor_makesItOnceInTheWindowsLanguage)
{
    VirtualClock clock;
    // Put together by hand because SimWindow always hands its form an editor, and this test needs
    // a form without one.
    sim::LoadResult loaded = sim::LoadSimulatorFromText(Adapters({}), clock);
    ASSERT_NE(loaded.driver, nullptr) << loaded.error;
    ScriptedUi ui;
    TForm1 form(FormEnv{*loaded.driver, clock, ui, "en", {}});
    form.show();
    QApplication::processEvents();
    // Searches the application's top-level windows afresh on each call. Hidden ones are included,
    // so a second editor would be counted even if it never appeared.
    const auto editors = [] {
        std::vector<TForm2*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TForm2*>(w)) found.push_back(e);
        return found;
    };
    // Makes sure that an editor found later was made by the console and not left over from another
    // test.
    ASSERT_TRUE(editors().empty());
    // The second round is the real test of "once": a console that built an editor at each request
    // would bring the count to 2.
    for (int opening = 1; opening <= 2; ++opening) {
        form.Memo1->setPlainText("lintz");
        PressKey(form.Memo1, Qt::Key_Shift);
        ASSERT_EQ(editors().size(), 1u) << "opening " << opening;
        EXPECT_TRUE(editors().front()->isVisible()) << "opening " << opening;
        EXPECT_EQ(editors().front()->windowTitle(), QStringLiteral("EEPROM"));
        editors().front()->close();
    }
}

TEST_F(ConsoleTest, keywordCompletedByAKey_firesAtTheFollowingKey)
{
    SimWindow w(Adapters({}));
    w.Show();
    QPlainTextEdit* memo = w.form().Memo1;
    memo->setPlainText("qorvu ye");
    // setPlainText leaves the cursor at the start, where the "s" would end up in front of "qorvu".
    memo->moveCursor(QTextCursor::End);
    // When S goes down the log still reads "qorvu ye", so no rule matches, and only then is the
    // letter inserted. Return is the first key to find "yes" complete.
    PressKey(memo, Qt::Key_S, "s");
    EXPECT_FALSE(w.form().AdminMode);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("qorvu yes"));
    PressKey(memo, Qt::Key_Return, "\r");
    EXPECT_TRUE(w.form().AdminMode);
    // Only the first line is compared, since Return may add a line break of its own after the
    // reply.
    EXPECT_EQ(w.LogLines().front(), "...wurde aktiviert !");
}

TEST_F(ConsoleTest, serviceModeOff_survivesARestartWhileDataOutputDoesNot)
{
    // Service mode has to be on at the start, or switching it off would prove nothing.
    SetPreference("Admin", 1);
    {
        // The inner block destroys this window before the next one is built, which stands for
        // closing and restarting the program.
        SimWindow w(Adapters({}));
        w.Show();
        w.form().Memo1->setPlainText("fumo qorvu no");
        PressKey(w.form().Memo1, Qt::Key_Shift);
        EXPECT_TRUE(w.form().DataOutput);
        EXPECT_FALSE(w.form().AdminMode);
    }
    SimWindow again(Adapters({}));
    EXPECT_FALSE(again.form().AdminMode);
    EXPECT_FALSE(again.form().DataOutput);
}

TEST_F(ConsoleTest, doubleClickOnLog_clearsIt)
{
    SimWindow w(Adapters({{5, 1001}}));
    w.Show();
    // The start-up search has written to the log; with nothing in it the check at the end would
    // pass without any clearing.
    ASSERT_FALSE(w.LogLines().empty());
    // In a Qt scroll area the viewport receives the mouse events, so the double click is sent
    // there and not to the memo itself.
    QWidget* viewport = w.form().Memo1->viewport();
    const QPointF at(10, 10);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    EXPECT_TRUE(w.LogLines().empty());
}

// The log scrolls up and down only: a long line wraps instead of pushing the
// text sideways.
TEST_F(ConsoleTest, longLogLine_wrapsWithoutHorizontalScrolling)
{
    SimWindow w(Adapters({}));
    w.Show();
    QPlainTextEdit* memo = w.form().Memo1;
    // The only space comes after 20 characters, so breaking between words alone would leave the
    // run of 200 dashes in one piece.
    w.form().Log().Line(std::string(20, 'x') + " " + std::string(200, '-'));
    QApplication::processEvents();
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Switching the bar off merely hides it; a maximum of 0 shows that no text reaches beyond the
    // visible width.
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
    // The last block is the line just logged, and more than one layout line in it means that it
    // was wrapped and not cut off.
    EXPECT_GT(memo->document()->lastBlock().layout()->lineCount(), 1);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

} // namespace
} // namespace vorlo::test
