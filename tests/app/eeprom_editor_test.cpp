/*
 * Operates the EEPROM editor's controls against the simulated device and checks the device's
 * memory and the main window's log. A write goes from the address and data controls through a
 * question to the device; a read walks from the start address to the end address and lists what it
 * got. Tests that reach the device connect the service window first, while those about the
 * controls alone do without.
 */
#include "tests/app/service_test_support.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class EepromEditorTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// Looks through all descendants of the editor window by object name and type, so a control of
// another type counts as not found. ADD_FAILURE is used because the fatal variant cannot return
// from a function with a result.
template <class W>
W* In2(SimWindow& w, const char* name)
{
    W* found = w.form2().findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "no control named " << name;
    return found;
}

TEST_F(EepromEditorTest, write_alwaysAsksThenSendsTheFrame)
{
    for (const bool yes : {false, true}) {
        SimWindow w(ServiceDevice());
        ConnectServiceWindow(w);
        w.form().WarningsEnabled = false;
        In2<UpDown>(w, "udAdress")->SetPosition(253);
        In2<UpDown>(w, "udData")->SetPosition(255);
        // A known value different from the 255 to be written makes a refused write visible: it
        // stays 7 after No.
        DeviceOf(w).Memory()[253] = 7;
        w.ui().yesNoAnswers = {yes};
        In2<QPushButton>(w, "bWrite")->click();
        ASSERT_EQ(w.ui().questions.size(), 1u) << "asked although the prompts are off";
        EXPECT_EQ(w.ui().questions[0].toStdString(),
                  "ACHTUNG:\nSoll das EEprom an der angegebenen Adresse überschrieben werden?\n");
        EXPECT_EQ(DeviceOf(w).Memory()[253], yes ? 255 : 7);
        EXPECT_TRUE(In2<QPushButton>(w, "bWrite")->isEnabled());
    }
}

TEST_F(EepromEditorTest, read_rangesAndListing)
{
    // The calibration date supplies known bytes: day 24 at address 240 and year 25 at 242. The
    // month at 241 gets copies that disagree and so cannot be read.
    SimWindow w(ServiceDevice(R"("firstCalibration":{"day":24,"month":3,"year":2025},)"
                              R"("faults":[{"kind":"differentCopies","on":"readByte","address":"0xF1"}])"));
    ConnectServiceWindow(w);
    auto* start = In2<UpDown>(w, "udAdrStart");
    // Stops one short, at 239, so that the click makes the step to 240 and triggers the copy to
    // the end address.
    start->SetPosition(0xEF);
    start->ClickUp();
    EXPECT_EQ(In2<UpDown>(w, "udAdrEnd")->Position(), 0xF0) << "stepping the start copies it to the end";
    EXPECT_EQ(In2<QLineEdit>(w, "edAdrEnd")->text(), "240");
    In2<QPushButton>(w, "bRead")->click();
    EXPECT_EQ(w.LogLines(), std::vector<std::string>{"Adr:240 -> 0x18 (24)"});

    In2<UpDown>(w, "udAdrEnd")->SetPosition(0xF2);
    In2<QPushButton>(w, "bRead")->click();
    // Address 240 is listed once although it was read twice, as a new read replaces the old
    // listing.
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Adr:240 -> 0x18 (24)", "Adr:242 -> 0x19 (25)"}))
        << "the unreadable 241 is left out";

    start->SetPosition(10);
    In2<UpDown>(w, "udAdrEnd")->SetPosition(5);
    In2<QPushButton>(w, "bRead")->click();
    EXPECT_TRUE(w.LogLines().empty()) << "start above end: cleared, nothing read";
}

TEST_F(EepromEditorTest, typedStart_leavesTheEndAlone)
{
    SimWindow w(ServiceDevice());
    In2<UpDown>(w, "udAdrEnd")->SetPosition(20);
    auto* edit = In2<QLineEdit>(w, "edAdrStart");
    edit->setText("12");
    // setText does not emit textEdited, so the signal is sent by hand to stand for typing.
    emit edit->textEdited("12");
    EXPECT_EQ(In2<UpDown>(w, "udAdrStart")->Position(), 12);
    EXPECT_EQ(In2<UpDown>(w, "udAdrEnd")->Position(), 20);
}

TEST_F(EepromEditorTest, ranges)
{
    SimWindow w(ServiceDevice());
    // Writing stops at 253, while the read range below goes up to 255.
    EXPECT_EQ(In2<UpDown>(w, "udAdress")->Maximum(), 253);
    EXPECT_EQ(In2<UpDown>(w, "udData")->Maximum(), 255);
    EXPECT_EQ(In2<UpDown>(w, "udAdrStart")->Maximum(), 255);
    EXPECT_EQ(In2<UpDown>(w, "udAdrEnd")->Maximum(), 255);
}

} // namespace
} // namespace vorlo::test
