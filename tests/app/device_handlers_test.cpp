/*
 * Runs the main form's connect, read, verify, send and disconnect handlers against a simulated
 * device and checks what they leave in the log, labels, buttons and settings block. A test
 * describes its adapters as JSON, builds a SimWindow from it, shows it, connects, and then calls
 * the handler under test directly. Faults in the JSON make chosen requests go wrong, so the
 * connect's own quiet read has to be counted when a later read is to fail. Preferences outlive a
 * window, so they are cleared before a test and set before its window is built.
 */
#include "tests/app/app_test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlo::test {
namespace {

class DeviceHandlersTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// One adapter whose device holds recognisable settings; extra device keys
// (faults, references, ...) are spliced in.
std::string Device(const std::string& extra = "")
{
    // Settings count by position, and the tests rely on three of them: index 2 is 150, index 6 is
    // 20 and index 12 is 50. The extra text brings its own key names but no leading comma. It
    // comes after the default keys, so a test that gives references again counts on the later
    // entry winning.
    return R"({"adapters":[{"chipType":5,"portId":1001,"device":{"hardwareId":5001,"firmwareVersion":53,)"
           R"("requiredManagerVersion":53,"settings":[1,0,150,4,8,16,20,40,1,2,3,4,50,3,0,1],)"
           R"("references":[15000,15200,15400])" +
           (extra.empty() ? "" : "," + extra) + "}}]}";
}

// isEnabled is also false when a parent widget is disabled, so a locked form makes its buttons
// count as disabled here.
bool Enabled(SimWindow& w, const char* name) { return w.Widget(name)->isEnabled(); }

TEST_F(DeviceHandlersTest, connect_identifiesShowsVersionsAndReadsQuietly)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    const auto lines = w.LogLines();
    EXPECT_EQ(lines.back(), "Mit Gerät verbunden. ID: 5001");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Gerät wurde ausgelesen!"), 0)
        << "the read after a connect is quiet";
    // The device holds 53 for both versions. They are shown with a point between the digits, and
    // the required manager version gets an x added.
    EXPECT_EQ(w.Find<QLabel>("lblVersion")->text(), "V5.3");
    EXPECT_EQ(w.Find<QLabel>("lblWVer")->text(), "V5.3x");
    EXPECT_EQ(w.Find<QLabel>("lblID")->text(), "ID:5001");
    // isVisibleTo asks whether the control would show along with the form, so the answer does not
    // depend on the form itself being on the screen.
    EXPECT_TRUE(w.Widget("rgVibration")->isVisibleTo(&w.form()));
    for (const char* name : {"bbRead", "bbUpdate", "bbKal", "bbTest", "sbAbfrage", "bbReadVersion", "bbConnect",
                             "bbDisconnect", "bInfo", "bbSend"})
        EXPECT_TRUE(Enabled(w, name)) << name;
    // A quiet read fills the editor but keeps the default comment; a read by button replaces it
    // with a numbered one.
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), "Standardwerte");
    EXPECT_EQ(w.form().Block()[2], 150) << "the device's block is in the editor";
    EXPECT_EQ(w.Find<QLineEdit>("edDynamisch")->text(), "150ms");
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Lime);
    EXPECT_TRUE(w.form().LastReadOk);
}

TEST_F(DeviceHandlersTest, connectFailures_logTheirLineAndChangeNoButton)
{
    // The number in brackets tells the causes apart: 1 for no reply or one cut to 3 bytes, 2 for a
    // reply whose checksum is wrong.
    const struct {
        const char* faults;
        const char* line;
    } cases[] = {
        {R"({"kind":"noReply","on":"identify"})", "NICHT verbunden(1) !"},
        {R"({"kind":"shortReply","on":"identify","length":3})", "NICHT verbunden(1) !"},
        {R"({"kind":"wrongSum","on":"identify"})", "NICHT verbunden(2) !"},
    };
    for (const auto& c : cases) {
        SimWindow w(Device(std::string(R"("faults":[)") + c.faults + "]"));
        w.Show();
        w.form().bbConnectClick();
        EXPECT_EQ(w.LogLines().back(), c.line) << c.faults;
        for (const char* name : {"bbRead", "bbSend", "bbKal", "sbAbfrage", "bInfo"})
            EXPECT_FALSE(Enabled(w, name)) << c.faults << " " << name;
        // The placeholder from before the connect must survive, as no version was accepted from a
        // faulty reply.
        EXPECT_EQ(w.Find<QLabel>("lblVersion")->text(), "V?.?") << c.faults;
    }
}

TEST_F(DeviceHandlersTest, connectWithDataOutput_listsFourIdentifyBytesThenTheRecord)
{
    // The read after the connect fails here, so the identify listing stays in the log.
    SimWindow w(Device(R"("faults":[{"kind":"noReply","on":"readAll"}])"));
    w.Show();
    w.form().DataOutput = true;
    w.form().bbConnectClick();
    // The hardware ID travels high byte first: 0x13 and 0x89 give 19 * 256 + 137 = 5001. The outer
    // two bytes are the versions, both 53 in this device. The line of 71 dashes comes from the
    // failed read, ahead of its error text.
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"#0 -> 0x35 (53)", "#1 -> 0x13 (19)", "#2 -> 0x89 (137)",
                                                       "#3 -> 0x35 (53)", "Mit Gerät verbunden. ID: 5001",
                                                       std::string(71, '-'),
                                                       "Keine oder falsche Antwort vom Gerät !!!"}));

    // A good read clears the log and lists its 41 data bytes first.
    SimWindow good(Device());
    good.Show();
    good.form().DataOutput = true;
    good.form().bbConnectClick();
    good.form().bbReadClick();
    const auto lines = good.LogLines();
    // 41 data bytes plus the closing line make 42, so nothing is left of the identify listing. The
    // assertion also guards the fixed indexes below.
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(lines[2], "#2 -> 0x96 (150)");
    EXPECT_EQ(lines[40].substr(0, 9), "#40 -> 0x");
    EXPECT_EQ(lines[41], "Gerät wurde ausgelesen!");
}

TEST_F(DeviceHandlersTest, adapterGone_connectStopsSilentlyWithRedList)
{
    SimWindow w(Device());
    w.Show();
    const auto before = w.LogLines();
    // The simulated adapter has port 1001, so 999 stands for an adapter that went away after it
    // was selected.
    w.form().SelectedPortId = 999;
    w.form().bbConnectClick();
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Red);
    EXPECT_EQ(w.LogLines(), before);
    EXPECT_FALSE(Enabled(w, "bbRead"));
    // The read-all has nothing to try without a link and ends at once.
    w.form().bbReadClick();
    EXPECT_EQ(w.LogLines().back(), "Keine oder falsche Antwort vom Gerät !!!");
    // The handler was called directly while its button was still disabled; even the failing read
    // ends with the button enabled.
    EXPECT_TRUE(Enabled(w, "bbRead"));
}

TEST_F(DeviceHandlersTest, read_logsNumbersCommentAndAsksForCalibration)
{
    // These references replace the default ones and mark the device as not calibrated, which adds
    // a second line after the success line.
    SimWindow w(Device(R"("references":[65535,65535,65535])"));
    w.Show();
    w.form().bbConnectClick();
    w.form().bbReadClick();
    const auto lines = w.LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Gerät wurde ausgelesen!");
    EXPECT_EQ(lines.back(), "Gerät muss kalibriert werden !!!");
    // The connect has already read the device once, yet this is number 1: quiet reads do not
    // advance the counter.
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), "Ausgelesene Werte Nr.1");
    w.form().bbReadClick();
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), "Ausgelesene Werte Nr.2");
}

TEST_F(DeviceHandlersTest, serviceMode_showsValuesLineAndCounter)
{
    SetPreference("Admin", 1);
    // 4000000000 is above the signed 32-bit limit of 2147483647 but fits an unsigned 32-bit value,
    // so a signed conversion on the way to the field would show up as a different text.
    SimWindow w(Device(R"("counter":4000000000)"));
    w.Show();
    w.form().bbConnectClick();
    EXPECT_TRUE(w.Find<QLabel>("lblValues")->text().startsWith("T:"));
    // 15200 is the middle one of the device's three references.
    EXPECT_TRUE(w.Find<QLabel>("lblValues")->text().contains("   Tref:15200   Ton:"));
    EXPECT_TRUE(w.Widget("edCountFF")->isVisibleTo(&w.form()));
    EXPECT_EQ(w.Find<QLineEdit>("edCountFF")->text(), "4000000000");
}

TEST_F(DeviceHandlersTest, readFailingThreeTimes_runsTheErrorPath)
{
    // Read-all 1 is the connect's quiet read and must succeed. The button's read then makes three
    // attempts, numbers 2, 3 and 4, and gives up when all have a wrong checksum.
    SimWindow w(Device(R"("faults":[{"kind":"wrongSum","on":"readAll","nth":[2,3,4]}])"));
    w.Show();
    w.form().bbConnectClick();
    w.Find<QLineEdit>("edComment")->setText("mine");
    // The block and the comment typed above are kept for comparison: a failed read must not
    // overwrite the user's work with partial data.
    const SettingsBlock before = w.form().Block();
    w.form().bbReadClick();
    const auto lines = w.LogLines();
    EXPECT_EQ(lines[lines.size() - 2], std::string(71, '-'));
    EXPECT_EQ(lines.back(), "Keine oder falsche Antwort vom Gerät !!!");
    // The error path resets the device's version and ID, while the required manager version keeps
    // its last value.
    EXPECT_EQ(w.Find<QLabel>("lblVersion")->text(), "V?.?");
    EXPECT_EQ(w.Find<QLabel>("lblID")->text(), "ID:?");
    EXPECT_EQ(w.Find<QLabel>("lblWVer")->text(), "V5.3x");
    EXPECT_FALSE(w.form().LastReadOk);
    EXPECT_FALSE(w.form().QuietRead);
    EXPECT_EQ(w.form().Block(), before);
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), "mine");
    EXPECT_TRUE(Enabled(w, "bbRead"));
}

TEST_F(DeviceHandlersTest, verifyRead_changesNothingButTheListColour)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    // The connect has left the list lime, so the colour is reset first; otherwise the check for
    // lime below would prove nothing about the verify read.
    w.form().SetComColour(TForm1::ComColour::Normal);
    SettingsBlock edited = w.form().Block();
    // The device still holds 20 at this index, so a read that wrote into the editor would turn 99
    // back into 20.
    edited[6] = 99;
    w.form().SetBlock(edited);
    const auto logBefore = w.LogLines();
    // The flag applies to one read: the handler clears it, and the next read updates the editor as
    // usual.
    w.form().VerifyRead = true;
    w.form().bbReadClick();
    EXPECT_EQ(w.form().Block(), edited);
    EXPECT_EQ(w.LogLines(), logBefore);
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Lime);
    EXPECT_FALSE(w.form().VerifyRead);
    EXPECT_EQ(w.form().DeviceBuffer[TForm1::kReceiveArea + 6], 20) << "the record stays in the receive area";
}

TEST_F(DeviceHandlersTest, levelBar_newRangeWhollyBelowTheOldOne)
{
    SimWindow w(R"({"adapters":[{"chipType":5,"portId":1001,"device":{"settings":[0,0,10,0,0,0,4,8,0,1,1,1,10,0,0,0],)"
                R"("references":[30000,30000,30000],"live":{"levels":[30000,30000,30000]}}},)"
                R"({"chipType":5,"portId":1002,"device":{"settings":[0,0,10,0,0,0,4,8,0,1,1,1,10,0,0,1],)"
                R"("references":[9000,9000,9000],"live":{"levels":[9000,9000,9000]}}}]})");
    w.Show();
    w.form().bbConnectClick();
    auto* bar = w.Find<LevelBar>("tbLevel");
    // The maximum lies 3 % above the reference: 30000 + 900 = 30900 here, and 9000 + 270 = 9270
    // for the second device.
    EXPECT_EQ(bar->Maximum(), 30000 + 900);
    auto* cbCom = w.Find<QComboBox>("cbCom");
    cbCom->setCurrentIndex(1);
    w.form().cbComChange();
    w.form().bbConnectClick();
    EXPECT_EQ(bar->Maximum(), 9000 + 270);
    // 9000 * 4 / 200 = 180 and 9000 * 4 / 100 = 360, so the minimum is -180; the bar has to accept
    // a bound below zero.
    EXPECT_EQ(bar->Minimum(), 9000 * 4 / 200 - 9000 * 4 / 100) << "Ton - 4 % of Tref";
}

TEST_F(DeviceHandlersTest, send_threeLinesAndTheBlockFromTheControls)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    // The answer is queued before the click, because the handler asks its question while it runs.
    w.ui().yesNoAnswers = {true};
    w.Find<UpDown>("udOn")->ClickDown(); // an edit since the last read
    w.form().bbSendClick();
    ASSERT_EQ(w.ui().asked.size(), 1u);
    // A question before the device changes: caption "Info", warning icon, No
    // as the default, so a stray Enter sends nothing.
    const Question& q = w.ui().asked.front();
    EXPECT_EQ(q.caption, QStringLiteral("Info"));
    EXPECT_EQ(q.text, QStringLiteral("ACHTUNG:\nSollen alle Einstellungen übertragen werden ?\n"));
    EXPECT_EQ(q.icon, Question::Icon::Warning);
    EXPECT_EQ(q.defaultButton, Question::Button::No);
    // The whole log is compared, so the lines from the connect must be gone: an accepted send
    // starts with an empty log.
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Übertrage die Einstellungen...", "Prüfe die Übertragung...",
                                                       "Die Einstellungen wurden übertragen!"}));
    // The device had 20 here and one step down makes 19, which shows that the block was taken from
    // the controls.
    EXPECT_EQ(w.form().Block()[6], 19);
    EXPECT_FALSE(w.Widget("pbAktiv")->isVisibleTo(&w.form()));
    EXPECT_TRUE(Enabled(w, "bbSend"));
}

TEST_F(DeviceHandlersTest, sendAnsweredNo_doesNothing)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    const auto before = w.LogLines();
    w.form().bbSendClick(); // the scripted answer is No
    // The unchanged log also shows that it is cleared after the answer and not before the
    // question.
    EXPECT_EQ(w.LogLines(), before);
}

TEST_F(DeviceHandlersTest, sendToADeviceIgnoringTwoWrites_twoErrorLines)
{
    SetPreference("Warning", 0);
    // The faulted addresses are the bytes edited below, so what the device keeps differs from what
    // was sent. Two refused bytes give two error lines, and the first failure does not stop the
    // rest of the check.
    SimWindow w(Device(R"("faults":[{"kind":"ignoreWrite","on":"writeByte","address":6},)"
                       R"({"kind":"ignoreWrite","on":"writeByte","address":12}])"));
    w.Show();
    w.form().bbConnectClick();
    w.Find<UpDown>("udOn")->ClickDown();
    w.Find<UpDown>("udBlink")->ClickUp();
    w.form().bbSendClick();
    EXPECT_TRUE(w.ui().questions.empty());
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Übertrage die Einstellungen...", "Prüfe die Übertragung...",
                                                       "Fehler beim Übertragen der Einstellungen !",
                                                       "Fehler beim Übertragen der Einstellungen !"}));
}

TEST_F(DeviceHandlersTest, disconnect_logsLocksDeviceButtonsKeepsLabels)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    w.form().bbDisconnectClick();
    EXPECT_EQ(w.LogLines().back(), "Verbindung getrennt, Gerät im Betriebsmodus !");
    // These buttons need a device that answers. Connect, disconnect and update, checked next, stay
    // usable so that the user can start again.
    for (const char* name : {"bbRead", "bbSend", "bbKal", "bbTest", "sbAbfrage", "bbReadVersion", "bInfo"})
        EXPECT_FALSE(Enabled(w, name)) << name;
    for (const char* name : {"bbConnect", "bbDisconnect", "bbUpdate"}) EXPECT_TRUE(Enabled(w, name)) << name;
    EXPECT_TRUE(w.form().isEnabled());
    EXPECT_EQ(w.Find<QLabel>("lblVersion")->text(), "V5.3");
    EXPECT_NE(w.form().LinkHandle, 0u) << "the link stays open";
    // In operating mode the device answers no frames.
    w.form().bbReadClick();
    EXPECT_EQ(w.LogLines().back(), "Keine oder falsche Antwort vom Gerät !!!");
}

} // namespace
} // namespace vorlo::test

namespace vorlo::test {
namespace {

TEST_F(DeviceHandlersTest, closeDuringTheReadPump_closesAfterwardsAndLeavesTheLinkClosed)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    ASSERT_NE(w.form().LinkHandle, 0u);
    // The close arrives while the read lets the window repaint.
    QTimer::singleShot(0, &w.form(), [&] { w.form().close(); });
    w.form().bbReadClick();
    // Lets whatever the close put off until the end of the read run before the link is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form().LinkHandle, 0u);
    // The preferences were cleared before the test, so a stored value must have been written while
    // it ran.
    EXPECT_TRUE(StoredPreference("ComPort").has_value()) << "the close stored the preferences";
}

} // namespace
} // namespace vorlo::test
