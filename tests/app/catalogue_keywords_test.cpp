// The console reads its keywords from the whole log, so an English text that
// brings a keyword of its own changes what the user's typing does (after
// "warning no", a reply containing "warning" would make a lone "yes" switch
// the prompts back on). English may hold a keyword only where the German does.

#include "tests/app/app_test_support.h"
#include "tests/po_catalogue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace vorlo::test {
namespace {

std::string Lower(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Texts that are never written to the log: the buttons of the message boxes.
// Everything else in the catalogue - replies of the console and the lines of
// every operation, but also captions, hints and command-line texts - is held
// to the rule, so that texts added later are checked without being listed.
const std::set<std::string> kNeverInLog = {"&Ja", "&Nein"};

TEST(CatalogueKeywords, englishTextsBringNoConsoleKeywordTheGermanLacks)
{
    const auto entries = vorlo::testing::ReadPoCatalogue(VORLO_SOURCE_DIR "/po/en.po");
    ASSERT_GT(entries.size(), 100u);
    std::set<std::string> seen;
    for (const auto& e : entries) {
        seen.insert(e.msgid);
        if (kNeverInLog.count(e.msgid)) continue;
        // Texts only the command line prints never reach the window's log.
        const bool commandLineOnly =
            !e.sources.empty() && std::all_of(e.sources.begin(), e.sources.end(), [](const std::string& ref) {
                return ref.rfind("cli/", 0) == 0;
            });
        if (commandLineOnly) continue;
        const std::string de = Lower(e.msgid);
        const std::string en = Lower(e.msgstr);
        for (const char* keyword : {"warning", "yes", "no", "qorvu", "lintz", "fumo", "wexal"})
            EXPECT_FALSE(en.find(keyword) != std::string::npos && de.find(keyword) == std::string::npos)
                << "\"" << keyword << "\" in the English of \"" << e.msgid << "\": \"" << e.msgstr << "\"";
    }
    for (const auto& exempt : kNeverInLog) EXPECT_TRUE(seen.count(exempt)) << "stale exemption: " << exempt;
}

void PressKey(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

// What the rule protects, as the user meets it: after "warning no" the English
// reply must not let a lone "yes" switch the prompts on again.
TEST(CatalogueKeywords, englishConsole_replyDoesNotArmTheNextKeyword)
{
    ClearPreferences();
    SimWindow w(Adapters({}), "en");
    w.Show();
    QPlainTextEdit* memo = w.form().Memo1;
    memo->setPlainText("warning no");
    PressKey(memo, Qt::Key_Shift);
    ASSERT_FALSE(w.form().WarningsEnabled);
    EXPECT_EQ(w.LogLines(), std::vector<std::string>{"Confirmation prompts have been turned off!"});
    memo->moveCursor(QTextCursor::End);
    for (const char* c : {"\n", "y", "e", "s"}) PressKey(memo, Qt::Key_A, QString::fromLatin1(c));
    PressKey(memo, Qt::Key_Return, "\r");
    EXPECT_FALSE(w.form().WarningsEnabled) << memo->toPlainText().toStdString();
    ClearPreferences();
}

} // namespace
} // namespace vorlo::test
