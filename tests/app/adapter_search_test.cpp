/*
 * Exercises the adapter list of the main window: the search at start-up, a repeated search, the
 * choice of another adapter and failed opens. Each test builds a SimWindow from a scenario of
 * simulated adapters, shows it, and reads the outcome from the log, the combo box, SelectedPortId,
 * LinkHandle and the colour of the list. A LinkHandle of 0 means that no link is open, so tests
 * about closing first call EnsureLinkOpen and assert a handle other than 0. Preferences are
 * cleared before each test because a stored ComPort decides which port id the window starts with.
 */
#include "tests/app/app_test_support.h"

#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class AdapterSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

const std::string kDashes(35, '-');

struct SearchCase {
    const char* scenario;
    std::string adapters;
    // The complete log after start-up, so an extra line fails the case just as a missing one does.
    std::vector<std::string> log;
    QStringList items;
    // With no adapter found the id stays what it was at the start, which is 1 when no preference
    // is stored.
    std::uint32_t selectedPortId;
    bool deviceButtonsUsable; // bbConnect, bbDisconnect, bbUpdate
};

TEST_F(AdapterSearchTest, startUpSearch_listsAcceptedAdaptersAndSelectsTheFirst)
{
    // Numbers and count cover accepted adapters only: chip types 6 and 5 together give "1 Ports
    // gefunden:", and 1001 is number 1 although it comes second in the driver. The order is the
    // driver's, not sorted by id, so 2002 stands before 1001 and is selected. The last row uses
    // 2^32 - 1, which would print as -1 if it passed through a signed 32-bit integer.
    const SearchCase table[] = {
        {"no adapter", Adapters({}),
         {"------ Suche Ports ------", "0 Ports gefunden:", kDashes}, {}, 1, false},
        {"one FT232R", Adapters({{5, 1001}}),
         {"------ Suche Ports ------", "1 Ports gefunden:", "1. port-ID: 1001", kDashes},
         {"1001"}, 1001, true},
        {"FT232R and FT-X in driver order", Adapters({{9, 2002}, {5, 1001}}),
         {"------ Suche Ports ------", "2 Ports gefunden:", "1. port-ID: 2002",
          "2. port-ID: 1001", kDashes},
         {"2002", "1001"}, 2002, true},
        {"foreign chip is skipped", Adapters({{6, 4242}, {5, 1001}}),
         {"------ Suche Ports ------", "1 Ports gefunden:", "1. port-ID: 1001", kDashes},
         {"1001"}, 1001, true},
        {"largest PortId stays unsigned", Adapters({{5, 4294967295u}}),
         {"------ Suche Ports ------", "1 Ports gefunden:", "1. port-ID: 4294967295", kDashes},
         {"4294967295"}, 4294967295u, true},
    };
    for (const SearchCase& c : table) {
        SimWindow w(c.adapters);
        w.Show();
        EXPECT_EQ(w.LogLines(), c.log) << c.scenario;
        auto* cbCom = w.Find<QComboBox>("cbCom");
        QStringList items;
        for (int i = 0; i < cbCom->count(); ++i) items << cbCom->itemText(i);
        EXPECT_EQ(items, c.items) << c.scenario;
        // An empty combo box reports index -1; otherwise the first entry must be the current one,
        // in step with SelectedPortId.
        EXPECT_EQ(cbCom->currentIndex(), c.items.isEmpty() ? -1 : 0) << c.scenario;
        EXPECT_EQ(w.form().SelectedPortId, c.selectedPortId) << c.scenario;
        // Searching only lists the adapters; no link is left open by it.
        EXPECT_EQ(w.form().LinkHandle, 0u) << c.scenario;
        EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Normal) << c.scenario;
        for (const char* name : {"bbConnect", "bbDisconnect", "bbUpdate"})
            EXPECT_EQ(w.Widget(name)->isEnabled(), c.deviceButtonsUsable) << c.scenario << ": " << name;
        // These stay disabled in every row: having an adapter is enough for the three buttons
        // above, but not for these.
        for (const char* name : {"bbRead", "bbSend", "bbKal", "bbTest", "sbAbfrage", "bbReadVersion", "bInfo"})
            EXPECT_FALSE(w.Widget(name)->isEnabled()) << c.scenario << ": " << name;
    }
}

TEST_F(AdapterSearchTest, searchWithOpenLink_closesTheLinkFirst)
{
    SimWindow w(Adapters({{5, 1001}}));
    w.Show();
    w.form().EnsureLinkOpen();
    ASSERT_NE(w.form().LinkHandle, 0u);
    w.form().Memo1->clear();
    w.Find<QToolButton>("bbSearchCom")->click();
    EXPECT_EQ(w.form().LinkHandle, 0u);
    EXPECT_EQ(w.LogLines().at(1), "1 Ports gefunden:");
    // The closed adapter is free again and opens on the next operation.
    w.form().EnsureLinkOpen();
    EXPECT_NE(w.form().LinkHandle, 0u);
}

TEST_F(AdapterSearchTest, choosingSecondAdapter_closesLinkAndSelectsIt)
{
    SimWindow w(Adapters({{5, 1001}, {9, 1002}}));
    w.Show();
    w.form().EnsureLinkOpen();
    ASSERT_NE(w.form().LinkHandle, 0u);
    auto* cbCom = w.Find<QComboBox>("cbCom");
    cbCom->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit cbCom->activated(1);
    EXPECT_EQ(w.form().LinkHandle, 0u);
    EXPECT_EQ(w.form().SelectedPortId, 1002u);
}

TEST_F(AdapterSearchTest, openOfMissingAdapter_turnsListRedUntilAnOpenSucceeds)
{
    SimWindow w(Adapters({{5, 1001}}));
    w.Show();
    // Set past the list, to an id that none of the scenario's adapters has, so the open has to
    // fail.
    w.form().SelectedPortId = 777;
    w.form().EnsureLinkOpen();
    EXPECT_EQ(w.form().LinkHandle, 0u);
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Red);
    // The enum only tells what the form believes; the palette shows that the colour reached the
    // control.
    EXPECT_EQ(w.Find<QComboBox>("cbCom")->palette().color(QPalette::Button), QColor(255, 0, 0));
    w.form().SelectedPortId = 1001;
    w.form().EnsureLinkOpen();
    EXPECT_NE(w.form().LinkHandle, 0u);
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Normal);
}

TEST_F(AdapterSearchTest, searchFindingNothing_restoresNormalColourAndKeepsPortId)
{
    // Stored before the window is built, so that it starts with id 1001 while no adapter exists.
    // The open then fails and turns the list red, which gives the search a colour to reset.
    SetPreference("ComPort", 1001);
    SimWindow w(Adapters({}));
    w.Show();
    w.form().EnsureLinkOpen();
    ASSERT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Red);
    w.Find<QToolButton>("bbSearchCom")->click();
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Normal);
    EXPECT_EQ(w.form().SelectedPortId, 1001u);
}

// The status light is one flat colour, clRed or clLime, not a shaded gradient;
// back to normal it looks like any other list again.
TEST_F(AdapterSearchTest, statusColours_arePlainRedAndLime)
{
    SimWindow w(Adapters({{5, 1001}}));
    w.Show();
    auto* com = w.Find<QComboBox>("cbCom");
    // Taken before any colour is set. The last line of the test compares against it pixel by
    // pixel, so any trace of the status colour would show.
    const QImage normal = com->grab().toImage();
    const struct {
        TForm1::ComColour colour;
        QColor plain;
    } cases[] = {{TForm1::ComColour::Red, QColor(255, 0, 0)}, {TForm1::ComColour::Lime, QColor(0, 255, 0)}};
    for (const auto& c : cases) {
        w.form().SetComColour(c.colour);
        const QImage img = com->grab().toImage();
        // Rows run from 0 to h - 1, so h - 4 lies as far from the bottom as 3 does from the top:
        // for h = 30 the rows are 3, 15 and 26. The middle column leaves out the centre row, where
        // the text may be.
        const int h = img.height();
        // Inside the frame, away from the text and the arrow: top, middle and
        // bottom rows at the left edge, where a gradient would show.
        for (const QPoint p : {QPoint(3, 3), QPoint(3, h / 2), QPoint(3, h - 4), QPoint(img.width() / 2, 3),
                               QPoint(img.width() / 2, h - 4)})
            EXPECT_EQ(img.pixelColor(p), c.plain) << c.plain.name().toStdString() << " at " << p.x() << "," << p.y();
    }
    w.form().SetComColour(TForm1::ComColour::Normal);
    EXPECT_EQ(com->font().pixelSize(), 14);
    EXPECT_EQ(com->grab().toImage(), normal);
}

} // namespace
} // namespace vorlo::test
