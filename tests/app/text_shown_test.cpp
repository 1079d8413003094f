// Every control that holds a text shows it: grabbed as the user sees it, the
// place where the text goes has ink in it, as wide as the text and as tall as
// its letters. A font whose metrics push a field's value out of its box (as
// Wine's stand-in for the Windows dialog font does) leaves the box white
// while its text() is right; this sees that, in both languages, before and
// after a connect, at whatever scale the test runs.

#include "tests/app/service_test_support.h"
#include "tests/app/text_ink.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

namespace vorlo::test {
namespace {

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += "  " + l + "\n";
    return all;
}

class TextShown : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

TEST_P(TextShown, everyControlWithATextShowsIt_beforeAndAfterAConnect)
{
    // Service mode shows every control that has a text.
    SetPreference("Admin", 1);
    SimWindow w(ServiceDevice(), GetParam());
    w.Show();
    QApplication::processEvents();
    // What the start shows: the fields' defaults, the labels, the captions.
    for (const char* name : {"edOn", "edOff", "edDynamisch", "edP1", "edComment"})
        ASSERT_FALSE(w.Find<QLineEdit>(name)->text().isEmpty()) << name;
    EXPECT_EQ(Joined(MissingTexts(&w.form())), "") << "before the connect";
    KeepPicture(w.Widget("Page")->grab().toImage(), "text-before-connect", GetParam());
    // The window as it stands on this screen: whole, or its page scrolled.
    KeepPicture(w.form().grab().toImage(), "window-on-screen", GetParam());

    ConnectServiceWindow(w);
    QApplication::processEvents();
    EXPECT_EQ(Joined(MissingTexts(&w.form())), "") << "after the connect";
    KeepPicture(w.Widget("Page")->grab().toImage(), "text-after-connect", GetParam());
}

INSTANTIATE_TEST_SUITE_P(App, TextShown, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

// The check itself sees a field whose text lies outside its box.
TEST(TextShownCheck, fieldWithItsTextPushedOutOfSight_isSeen)
{
    QWidget window;
    window.resize(200, 60);
    auto* shown = new QLineEdit(QStringLiteral("150 ms"), &window);
    shown->setObjectName(QStringLiteral("shown"));
    shown->setGeometry(10, 10, 80, 24);
    auto* hidden = new QLineEdit(QStringLiteral("150 ms"), &window);
    hidden->setObjectName(QStringLiteral("hidden"));
    hidden->setGeometry(100, 10, 80, 24);
    // Text margins as large as the box: the value is laid out below it.
    hidden->setTextMargins(0, 40, 0, 0);
    window.show();
    QApplication::processEvents();
    const std::vector<std::string> missing = MissingTexts(&window);
    ASSERT_EQ(missing.size(), 1u) << Joined(missing);
    EXPECT_EQ(missing[0].rfind("hidden ", 0), 0u) << missing[0];
}

} // namespace
} // namespace vorlo::test
