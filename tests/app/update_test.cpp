/*
 * Plays the firmware update of the main window against a simulated adapter, from the button to the
 * restored window. Each test builds a SimWindow from a JSON scenario, scripts the user's answers
 * in advance and runs bbUpdateClick, which returns only when the flow has ended. What holds in the
 * middle of the flow is therefore checked from the onChooseFile and onBeep callbacks. Afterwards
 * the tests compare the log, the beeps, the link handle and the simulated device's own state, and
 * ExpectRestored checks the window wherever the flow had started.
 */
#include "tests/app/app_test_support.h"
#include "tests/update/hex_text.h"
#include "sim/sim_driver.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorlo::test {
namespace {

// Buttons that the update disables and leaves disabled at its end, so the user has to connect
// again before using them.
const char* const kSeven[] = {"bbRead", "bbSend", "bbKal", "bbTest", "sbAbfrage", "bbReadVersion", "bInfo"};
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kLime(0, 255, 0), kYellow(255, 255, 0);

// Builds a scenario with one adapter, port 1001. The two extras differ in their commas: extra goes
// inside the device object and gets its comma here, while adapterExtra goes straight after the
// port ID and must bring its own, as in `,"unplugAtMs": 5000`.
std::string Device(const std::string& extra = "", const std::string& adapterExtra = "")
{
    return R"({"adapters":[{"chipType":5,"portId":1001)" + adapterExtra +
           R"(,"device":{"settings":[1,0,150,4,8,16,20,40,1,2,3,4,50,3,0,1],"references":[15000,15200,15400])" +
           (extra.empty() ? "" : "," + extra) + "}}]}";
}

// Owns a file in the temporary folder for as long as the object lives. The path depends only on
// the seed and the name, so two live objects with one name would share a file, and the first to go
// would delete it for both.
class HexFile {
public:
    HexFile(const std::string& name, const std::string& text)
    {
        path_ = (std::filesystem::temp_directory_path() /
                 ("vorlo-app-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + name))
                    .string();
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is handed out. Binary mode keeps "\r\n" and "\n" as the test wrote them.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~HexFile() { std::filesystem::remove(path_); }
    QString path() const { return QString::fromStdString(path_); }
    const std::string& str() const { return path_; }

private:
    std::string path_;
};

// 14 KB of firmware: 0x0000..0x37FF, 224 blocks.
std::string FourteenKb()
{
    std::string hex;
    // 0x3800 / 32 gives 448 records, two for each 64-byte block. The record's index seeds its data
    // and is cut to 8 bits, so the seeds start again at 0 from address 0x2000.
    for (std::uint32_t a = 0; a < 0x3800; a += 32)
        hex += Data(static_cast<std::uint16_t>(a), 32, static_cast<std::uint8_t>(a >> 5)) + "\r\n";
    return hex + kEnd + "\r\n";
}

class UpdateTest : public ::testing::Test {
protected:
    // Stored preferences outlive a window, so without this a setting left by one test could change
    // the next.
    void SetUp() override { ClearPreferences(); }
};

// The cast is unchecked and holds only because SimWindow runs on the simulated driver. Index 0 is
// the scenario's first adapter, which must have a device since the pointer is dereferenced at
// once.
sim::SimDevice& DeviceOf(SimWindow& w)
{
    return *static_cast<sim::SimDriver&>(w.form().Link().driver).Device(0);
}

// The window as every end of the flow leaves it.
void ExpectRestored(SimWindow& w, const char* where)
{
    // This comes first for a reason: Qt reports a child as disabled while its window is, so the
    // check of the seven buttons says something about them only if the window itself is enabled.
    EXPECT_TRUE(w.form().isEnabled()) << where;
    EXPECT_TRUE(w.Widget("bbUpdate")->isVisibleTo(&w.form())) << where;
    EXPECT_FALSE(w.Widget("lblUpdate")->isVisibleTo(&w.form())) << where;
    EXPECT_NE(w.form().Memo1->palette().color(QPalette::Base), kYellow) << where;
    for (const char* name : kSeven) EXPECT_FALSE(w.Widget(name)->isEnabled()) << where << " " << name;
}

// No answer is queued for the question, which the flow takes as No. The log, the link handle and
// the device mode are compared with their state before the click, since the refusal must come
// before anything is sent.
TEST_F(UpdateTest, answeredNo_nothingChanges)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    const auto before = w.LogLines();
    const FtHandle link = w.form().LinkHandle;
    w.form().WarningsEnabled = true;
    // click() goes through the button and its signal, and does nothing on a disabled button, so
    // the wiring is tested along with the handler.
    static_cast<QToolButton*>(w.Widget("bbUpdate"))->click();
    ASSERT_EQ(w.ui().questions.size(), 1u);
    EXPECT_TRUE(w.ui().questions[0].startsWith("ACHTUNG:\nDas Update wird auf eigene Gefahr"));
    EXPECT_EQ(w.LogLines(), before);
    EXPECT_EQ(w.form().LinkHandle, link);
    EXPECT_TRUE(w.ui().dialogs.empty());
    EXPECT_TRUE(w.Widget("bbRead")->isEnabled());
    EXPECT_EQ(DeviceOf(w).Mode(), sim::DeviceMode::Command);
}

// With no file answer queued the dialog counts as cancelled. By then the device has been switched
// and the link closed, so cancelling restores the window but not the device.
TEST_F(UpdateTest, cancelledDialog_deviceStaysInBootloaderLinkClosed)
{
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    w.form().WarningsEnabled = false;
    // Shows that the callback ran at all; without it, a flow that never opened the dialog would
    // skip the checks inside unnoticed.
    bool checkedDuringDialog = false;
    w.ui().onChooseFile = [&] {
        // The window is closed to input and shows the label, not the button.
        EXPECT_FALSE(w.form().isEnabled());
        EXPECT_FALSE(w.Widget("bbUpdate")->isVisibleTo(&w.form()));
        EXPECT_TRUE(w.Widget("lblUpdate")->isVisibleTo(&w.form()));
        EXPECT_EQ(w.form().LinkHandle, 0u);
        for (const char* name : kSeven) EXPECT_FALSE(w.Widget(name)->isEnabled()) << name;
        checkedDuringDialog = true;
    };
    w.form().bbUpdateClick();
    EXPECT_TRUE(checkedDuringDialog);
    EXPECT_TRUE(w.ui().questions.empty()) << "warnings off: no question";
    ASSERT_EQ(w.ui().dialogs.size(), 1u);
    EXPECT_EQ(w.ui().dialogs[0].name, "dlgOpenHex");
    EXPECT_EQ(w.ui().dialogs[0].Filters(), QStringList{"code (*.hex)"});
    EXPECT_FALSE(w.ui().dialogs[0].mustExist);
    const auto lines = w.LogLines();
    // Stops the test when there are fewer than five lines, as lines.end() - 5 would then point
    // before the start of the vector.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{"-> schalte Gerät in den Updatemodus !", "", "Gerät ist im Updatemodus!",
                                        "ABBRUCH des Updatevorganges!",
                                        "Gerät ist noch im Updatemodus! Verlassen durch Ausschalten!"}));
    EXPECT_EQ(w.form().LinkHandle, 0u);
    EXPECT_EQ(DeviceOf(w).Mode(), sim::DeviceMode::Bootloader);
    ExpectRestored(w, "cancel");
}

TEST_F(UpdateTest, failuresBeforeTheDialog_windowRestored)
{
    // The link cannot open: the adapter chosen is gone.
    {
        SimWindow w(Device());
        w.Show();
        w.form().WarningsEnabled = false;
        // The scenario knows only port 1001, and nothing was connected before, so the update has
        // to open the link itself and fails there.
        w.form().SelectedPortId = 4242;
        w.form().bbUpdateClick();
        EXPECT_EQ(w.LogLines().back(), "-> schalte Gerät in den Updatemodus !");
        EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Red);
        EXPECT_TRUE(w.ui().dialogs.empty());
        ExpectRestored(w, "no link");
    }
    // The adapter is pulled after the connect: the answer read fails.
    {
        SimWindow w(Device("", R"(,"unplugAtMs": 5000)"));
        w.Show();
        w.form().bbConnectClick();
        // The connect has to be finished before the unplug time of 5000 ms. Sleeping the full 5000
        // on top of it passes that time however long the connect took.
        w.form().Link().clock.SleepMs(5000);
        w.form().WarningsEnabled = false;
        const FtHandle link = w.form().LinkHandle;
        w.form().bbUpdateClick();
        EXPECT_EQ(w.LogLines().back(), "-> AUFRUF Updatemodus FEHLGESCHLAGEN!");
        EXPECT_EQ(w.ui().beeps, std::vector<unsigned>{0x30});
        EXPECT_EQ(w.form().LinkHandle, link) << "the link is left open";
        EXPECT_TRUE(w.ui().dialogs.empty());
        ExpectRestored(w, "answer read");
    }
}

// A missing answer is not treated like a failed read: the flow reports update mode and goes on to
// the file and the transfer, where the bootloader's missing reply ends it. The hex file is valid,
// so the device alone causes the error.
TEST_F(UpdateTest, deviceThatNeverAnswers_takenAsInUpdateModeTransferEndsAtConnect)
{
    // Never connected: the device runs its switching job and answers no frame.
    HexFile hex("fw.hex", Data(0, 16) + "\n" + kEnd + "\n");
    SimWindow w(Device());
    w.Show();
    w.form().WarningsEnabled = false;
    w.ui().fileAnswers = {hex.path()};
    w.form().bbUpdateClick();
    const auto lines = w.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Gerät ist im Updatemodus!"), lines.end());
    EXPECT_EQ(lines.back(), "Fehler: Ungültige oder keine Antwort beim Verbindungsaufbau");
    EXPECT_EQ(DeviceOf(w).Mode(), sim::DeviceMode::Operating);
    EXPECT_NE(w.form().LinkHandle, 0u);
    ExpectRestored(w, "silent device");
}

TEST_F(UpdateTest, fileFailures_nothingFlashedNormalLinkReopened)
{
    // The second record announces 4 data bytes (04) but holds a single byte after its type field,
    // so the file breaks off inside the record.
    HexFile bad("bad.hex", Data(0, 4) + "\n:0400000001\n");
    const struct {
        QString path;
        std::vector<std::string> tail;
    } cases[] = {
        {"/nonexistent/typed-name.hex", {"Fehler: kann Datei nicht öffnen"}},
        {bad.path(), {"Fehler: Datei " + bad.str() + " ist kein gueltges Hex-File", ""}},
    };
    for (const auto& c : cases) {
        SimWindow w(Device());
        w.Show();
        w.form().bbConnectClick();
        // Warnings are not switched off in this test, so the question appears and needs a Yes to
        // get as far as the file dialog.
        w.ui().yesNoAnswers = {true};
        w.ui().fileAnswers = {c.path};
        w.form().bbUpdateClick();
        const auto lines = w.LogLines();
        ASSERT_GE(lines.size(), c.tail.size());
        // size() is unsigned; the cast keeps the iterator arithmetic signed.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.path.toStdString()), lines.end()) << "the path is logged";
        EXPECT_NE(w.form().LinkHandle, 0u);
        EXPECT_EQ(DeviceOf(w).BlocksStored(), 0);
        EXPECT_TRUE(w.ui().beeps.empty());
        ExpectRestored(w, "file");
    }
}

TEST_F(UpdateTest, flashLinkCannotOpen_nothingSentNormalLinkStaysClosed)
{
    HexFile hex("fw.hex", Data(0, 16) + "\n" + kEnd + "\n");
    SimWindow w(Device("", R"(,"unplugAtMs": 60000)"));
    w.Show();
    w.form().bbConnectClick();
    w.form().WarningsEnabled = false;
    w.ui().fileAnswers = {hex.path()};
    // The adapter is pulled while the user looks for the file.
    w.ui().onChooseFile = [&] { w.form().Link().clock.SleepMs(60000); };
    w.form().bbUpdateClick();
    const auto lines = w.LogLines();
    ASSERT_GE(lines.size(), 3u);
    // The log ends with the path and an empty line; this failure adds no text of its own.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"", hex.str(), ""}));
    EXPECT_EQ(DeviceOf(w).BlocksStored(), 0);
    EXPECT_EQ(w.form().LinkHandle, 0u) << "the reopen found no adapter either";
    EXPECT_TRUE(w.ui().beeps.empty());
    ExpectRestored(w, "flash link");
}

TEST_F(UpdateTest, fourteenKbImage_flashedWithBarAndBlinkingLabel)
{
    HexFile hex("fw.hex", FourteenKb());
    SimWindow w(Device());
    w.Show();
    w.form().bbConnectClick();
    w.form().WarningsEnabled = false;
    w.ui().fileAnswers = {hex.path()};
    QColor memoDuringTransfer, labelAtEnd, memoTextDuringTransfer;
    int barMax = -1;
    // The beep comes while the window still looks as it does during the transfer. Once
    // bbUpdateClick returns, the colours are back to normal, so they have to be sampled here.
    w.ui().onBeep = [&] {
        memoDuringTransfer = w.form().Memo1->palette().color(QPalette::Base);
        memoTextDuringTransfer = w.form().Memo1->palette().color(QPalette::Disabled, QPalette::Text);
        labelAtEnd = w.form().lblUpdate->palette().color(QPalette::Window);
        barMax = w.form().pbAktiv->maximum();
    };
    const int countBefore = 0xFF; // erased
    EXPECT_EQ(DeviceOf(w).Memory()[0xFF], countBefore);
    w.form().bbUpdateClick();

    // The whole log is compared, not its tail: the lines of the connect and of the transfer are
    // gone by the end.
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Programmierung erfolgreich!", "Bitte neu verbinden!"}));
    EXPECT_EQ(w.ui().beeps, std::vector<unsigned>{0x30});
    EXPECT_EQ(memoDuringTransfer, kYellow);
    // Closed to input with the window, but its lines read as text, not greyed.
    EXPECT_EQ(memoTextDuringTransfer, QPalette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(labelAtEnd, kLime) << "block 223 is odd";
    EXPECT_EQ(barMax, 224);
    EXPECT_FALSE(w.form().pbAktiv->isVisibleTo(&w.form()));
    EXPECT_EQ(w.form().pbAktiv->palette().color(QPalette::Highlight), kBlue);
    EXPECT_EQ(w.form().CurrentComColour(), TForm1::ComColour::Normal);
    EXPECT_NE(w.form().LinkHandle, 0u) << "the normal link is open again";
    EXPECT_EQ(DeviceOf(w).BlocksStored(), 224);
    // The count stood at 0xFF, the erased value, and becomes 1, so an erased byte is taken as no
    // update so far.
    EXPECT_EQ(DeviceOf(w).Memory()[0xFF], 1) << "one more update";
    // The last record starts at 0x37E0; 0x37E0 >> 5 is 447, cut to 8 bits 191, and its last byte
    // lies 31 further on: 222. A match shows that the end of the image arrived too.
    EXPECT_EQ(DeviceOf(w).Flash()[0x37FF], static_cast<std::uint8_t>(0x37E0 >> 5) + 31);
    ExpectRestored(w, "flashed");
}

TEST_F(UpdateTest, transferOutcomes_logBeepAndBar)
{
    // One byte at 0x0080 is enough for three blocks of 64 bytes: 0x80 / 64 = 2, so the image
    // reaches from block 0 to block 2.
    HexFile hex("three.hex", Data(0x0080, 1) + "\n" + kEnd + "\n");
    // An invalid QColor in the last column means that the bar's colour is not checked for that
    // case.
    const struct {
        const char* name;
        const char* bootloader;
        std::vector<std::string> tail;
        std::vector<unsigned> beeps;
        bool barVisible;
        QColor bar;
    } cases[] = {
        {"faultyOnce", R"("bootloader":{"blockAnswers":[{"block":1,"answers":[255]}]})",
         {"Programmierung fehlgeschlagen!"}, {0x10}, false, kBlue},
        {"wrongConnect", R"("bootloader":{"connectAnswer":["0xB3","0xC5"]})",
         {"Antwort", "Fehler: Ungültige oder keine Antwort beim Verbindungsaufbau"}, {}, false, QColor()},
        {"unexpectedAnswer", R"("bootloader":{"blockAnswers":[{"block":2,"answers":["0x42"]}]})",
         {"Warte auf Blockprogrammierung:", "Fehler: Unbekannte Blockantwort"}, {}, true, kRed},
    };
    for (const auto& c : cases) {
        SimWindow w(Device(c.bootloader));
        w.Show();
        w.form().bbConnectClick();
        w.form().WarningsEnabled = false;
        w.ui().fileAnswers = {hex.path()};
        w.form().bbUpdateClick();
        const auto lines = w.LogLines();
        ASSERT_GE(lines.size(), c.tail.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
            << c.name;
        EXPECT_EQ(w.ui().beeps, c.beeps) << c.name;
        EXPECT_EQ(w.form().pbAktiv->isVisibleTo(&w.form()), c.barVisible) << c.name;
        if (c.bar.isValid()) {
            EXPECT_EQ(w.form().pbAktiv->palette().color(QPalette::Highlight), c.bar) << c.name;
        }
        if (c.barVisible) {
            // The bar stops at the block that got the unexpected answer, block 2, and stays
            // visible there in red.
            EXPECT_EQ(w.form().pbAktiv->value(), 2) << c.name;
        }
        EXPECT_NE(w.form().LinkHandle, 0u) << c.name;
        ExpectRestored(w, c.name);
    }
}

} // namespace
} // namespace vorlo::test
