/*
 * Exercises the service functions (calibration, device record, version check and the simulated
 * push button) through the form's handlers, and checks the result in the log, the widgets and the
 * simulated device's memory. Questions to the user are answered from a list that a test fills
 * before it calls the handler. Most tests connect first; the last one leaves the link closed on
 * purpose.
 */
#include "tests/app/service_test_support.h"

#include "app/sim_button_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class ServiceHandlersTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// A device that has never been calibrated gets the date and the tester marks besides the reference
// values. The marks are written last, as the final log line shows.
TEST_F(ServiceHandlersTest, calibrate_firstTime_stampsTheSeamDateAndTheMarks)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    // A fixed date replaces the clock, so that the stored bytes can be compared. The year is kept
    // as two digits: 2025 becomes 25.
    w.form().Today = [] { return CalendarDate{24, 3, 2025}; };
    w.form().edP1->setText("A");
    w.form().edP2->setText("");
    // Only the first character of a mark is stored, so "Kx" leaves 'K' at 0xE8.
    w.form().edP3->setText("Kx");
    w.ui().yesNoAnswers = {true};
    w.form().bbKalClick();
    ASSERT_EQ(w.ui().questions.size(), 1u);
    EXPECT_EQ(w.ui().questions[0].toStdString(),
              "ACHTUNG:\nSoll der Abgleich der Referenzwerte durchgeführt werden?\n");
    // The reference looks straight into the device's memory. Byte 15 is the last of the settings,
    // the reaction, which was 1 before calibration began.
    auto& ee = DeviceOf(w).Memory();
    EXPECT_EQ(ee[0xF0], 24);
    EXPECT_EQ(ee[0xF1], 3);
    EXPECT_EQ(ee[0xF2], 25);
    EXPECT_EQ(ee[0xE6], 'A');
    EXPECT_EQ(ee[0xE7], 0) << "an empty edit gives the byte 0";
    EXPECT_EQ(ee[0xE8], 'K');
    EXPECT_EQ(ee[15], 1) << "speed restored";
    const auto lines = w.LogLines();
    EXPECT_EQ(lines.front(), "Referenz für Reaktion [langsam]...");
    EXPECT_EQ(lines.back(), "Prüferkennung geschrieben...");
    EXPECT_TRUE(w.Widget("bbKal")->isEnabled());
}

TEST_F(ServiceHandlersTest, calibrate_questionAndWarnings)
{
    {
        SimWindow w(ServiceDevice());
        ConnectServiceWindow(w);
        const auto before = w.LogLines();
        w.ui().yesNoAnswers = {false};
        w.form().bbKalClick();
        EXPECT_EQ(w.LogLines(), before) << "No: nothing at all";
        // 0xFF is the untouched value of the date byte on an uncalibrated device, so nothing was
        // written after the No.
        EXPECT_EQ(DeviceOf(w).Memory()[0xF0], 0xFF);
    }
    {
        SimWindow w(ServiceDevice(R"("firstCalibration":{"day":12,"month":1,"year":2024})"));
        ConnectServiceWindow(w);
        // With warnings off the handler goes ahead without asking. The date already on the device
        // (day 12) must survive, and no marks follow, so the log ends with OK.
        w.form().WarningsEnabled = false;
        w.form().bbKalClick();
        EXPECT_TRUE(w.ui().questions.empty());
        EXPECT_EQ(w.LogLines().back(), "OK") << "already calibrated: references only";
        EXPECT_EQ(DeviceOf(w).Memory()[0xF0], 12);
    }
}

// The log is compared as a whole, so the listing has to replace the lines left by connecting. The
// day is printed without padding but the month with two digits: 5, 3, 2024 gives 5.03.24. Without
// a calibration date the tester line is dropped as well.
TEST_F(ServiceHandlersTest, info_listsTheRecord)
{
    const struct {
        std::string keys;
        std::vector<std::string> lines;
    } cases[] = {
        {R"("tester":"ABK","firstCalibration":{"day":5,"month":3,"year":2024},"calibrationCount":4,"updateCount":2)",
         {"Erstmalig kalibriert am 5.03.24", "Prüfer: ABK", "Kalibrierungen: 4", "Update: 2"}},
        {R"("calibrationCount":0,"updateCount":3)", {"Nicht kalibriert!", "Kalibrierungen: 0", "Update: 3"}},
    };
    for (const auto& c : cases) {
        SimWindow w(ServiceDevice(c.keys));
        ConnectServiceWindow(w);
        w.form().bInfoClick();
        EXPECT_EQ(w.LogLines(), c.lines);
    }
}

// The device names the manager version it needs as two digits, so 53 is shown as V5.3x and accepts
// V5.32, while 52 asks for V5.2x and turns the version box yellow.
TEST_F(ServiceHandlersTest, versionMapping_coloursAndLabels)
{
    const struct {
        std::string keys;
        TForm1::VersionColour colour;
        const char* lastLine;
        const char* wver;
    } cases[] = {
        {R"("requiredManagerVersion":53)", TForm1::VersionColour::Normal, "Manager-Software V5.32 ist kompatibel",
         "V5.3x"},
        {R"("requiredManagerVersion":52)", TForm1::VersionColour::Yellow,
         "Falsche Manager-Software Version, benötige V5.2x !!!", "V5.2x"},
    };
    for (const auto& c : cases) {
        SimWindow w(ServiceDevice(c.keys));
        ConnectServiceWindow(w);
        w.form().bbReadVersionClick();
        EXPECT_EQ(w.form().CurrentVersionColour(), c.colour);
        EXPECT_EQ(w.LogLines().back(), c.lastLine);
        EXPECT_EQ(w.Find<QLabel>("lblWVer")->text().toStdString(), c.wver);
        // isVisibleTo() asks whether the widget would appear along with the form, whatever the
        // state of the form on screen.
        EXPECT_TRUE(w.Widget("rgVibration")->isVisibleTo(&w.form()));
        EXPECT_TRUE(w.Widget("bbReadVersion")->isEnabled());
        const QColor box = w.Find<QGroupBox>("gbVersion")->palette().color(QPalette::Window);
        EXPECT_EQ(box, c.colour == TForm1::VersionColour::Yellow ? QColor(255, 255, 0)
                                                                 : QApplication::palette().color(QPalette::Button));
    }
}

// A wrong checksum and a missing reply must end alike: no old version stays in the labels, and the
// button is usable again for another try.
TEST_F(ServiceHandlersTest, versionMapping_badAnswersResetTheLabels)
{
    for (const char* fault : {R"({"kind":"wrongSum","on":"readVersion"})", R"({"kind":"noReply","on":"readVersion"})"}) {
        SimWindow w(ServiceDevice(std::string(R"("faults":[)") + fault + "]"));
        ConnectServiceWindow(w);
        w.form().bbReadVersionClick();
        EXPECT_EQ(w.Find<QLabel>("lblVersion")->text(), "V?.?") << fault;
        EXPECT_EQ(w.Find<QLabel>("lblWVer")->text(), "V?.?") << fault;
        EXPECT_EQ(w.Find<QLabel>("lblID")->text(), "ID:?") << fault;
        // The dashed line is the last but one, with one more line logged after it.
        EXPECT_EQ(w.LogLines()[w.LogLines().size() - 2], std::string(71, '-')) << fault;
        EXPECT_TRUE(w.Widget("bbReadVersion")->isEnabled()) << fault;
    }
}

} // namespace
} // namespace vorlo::test

namespace vorlo::test {
namespace {

TEST_F(ServiceHandlersTest, simulatedButton_holdsTheDeviceButtonWhilePressed)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    // The button window works on the same driver and clock as the main window. It is declared
    // later, so it is destroyed first and never outlives them.
    SimButtonWindow button(static_cast<sim::SimDriver&>(w.driver()), w.clock());
    auto* press = button.findChild<QPushButton*>(QStringLiteral("btnPress"));
    ASSERT_NE(press, nullptr);
    // imgQ shows the state found by the last read, so the device has to be read again before each
    // check.
    const auto output = [&] {
        w.form().bbReadClick();
        return w.Widget("imgQ")->isVisibleTo(&w.form());
    };
    EXPECT_FALSE(output());
    // The signals are emitted one by one because a click() would press and release at once,
    // leaving no time to read the held state.
    emit press->pressed();
    EXPECT_TRUE(DeviceOf(w).PressedByHand());
    EXPECT_TRUE(output()) << "static function: on while held";
    EXPECT_TRUE(w.Widget("imgT")->isVisibleTo(&w.form()));
    emit press->released();
    EXPECT_FALSE(output());
}

// The device does hold a date, but with no open link the handler must report missing data instead
// of listing a record.
TEST_F(ServiceHandlersTest, info_withTheLinkClosed_showsNoCalibrationData)
{
    SimWindow w(ServiceDevice(R"("firstCalibration":{"day":5,"month":3,"year":2024})"));
    w.Show();
    // The search opened nothing: the record is read on a closed link.
    ASSERT_EQ(w.form().LinkHandle, 0u);
    w.form().bInfoClick();
    EXPECT_EQ(w.LogLines(), std::vector<std::string>{"keine Abgleichdaten..."});
}

} // namespace
} // namespace vorlo::test
