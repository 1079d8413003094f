// The windows as a person sees them, in both languages: nothing pokes out of
// its group box, no caption lies under another control or is cut off.

#include "tests/app/app_test_support.h"
#include "tests/app/layout_check.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>

namespace vorlo::test {
namespace {

class LayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

std::string Joined(const std::vector<std::string>& faults)
{
    std::string all;
    for (const std::string& f : faults) all += "  " + f + "\n";
    return all;
}

TEST_P(LayoutTest, mainWindow_inEveryStateItsControlsCanBeIn)
{
    // Service mode shows every control that has a caption.
    SetPreference("Admin", 1);
    SimWindow w(Adapters({{5, 1001}}), GetParam());
    w.Show();
    QApplication::processEvents();
    // The controls are laid out on the page; the window shows it whole, or
    // scrolled where the screen is too small, and lies on the screen.
    QWidget* page = w.Widget("Page");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(w.form().screen()->availableGeometry().contains(w.form().frameGeometry()))
        << "frame " << Text(w.form().frameGeometry()) << " on a work area of "
        << Text(w.form().screen()->availableGeometry());
    EXPECT_EQ(Joined(LayoutFaults(page)), "") << "start, service mode";

    // What connecting, reading, the delta evaluation and an update show:
    // everything at once that can be on the screen together.
    for (const char* name : {"rgVibration", "edCountFF", "lblUpdate", "pbAktiv", "imgI1", "imgI2", "imgL1",
                             "imgL2", "imgL3", "imgT", "imgQ"})
        w.Widget(name)->show();
    EXPECT_EQ(Joined(LayoutFaults(page)), "") << "connected, update running";
    for (const char* name : {"gbOn", "gbOff"}) w.Widget(name)->hide();
    w.Widget("gbDeltaDigits")->show();
    EXPECT_EQ(Joined(LayoutFaults(page)), "") << "dynamic evaluation";
}

TEST_P(LayoutTest, eepromEditor)
{
    SimWindow w(Adapters({{5, 1001}}), GetParam());
    w.Show();
    w.form2().show();
    QApplication::processEvents();
    EXPECT_EQ(Joined(LayoutFaults(&w.form2())), "");
    w.form2().hide();
}

INSTANTIATE_TEST_SUITE_P(App, LayoutTest, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace vorlo::test
