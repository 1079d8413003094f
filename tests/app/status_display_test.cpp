// The status pictures and the level bar as a read-all leaves them. The
// simulated device is set up so that its record carries a chosen StatusBits
// byte; the pictures must follow the bits one by one, so a swapped or
// shifted bit shows here.

#include "tests/app/app_test_support.h"

#include "app/widgets.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorlo::test {
namespace {

class StatusDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// A device whose record has the given StatusBits (bit 7 aside, which the
// device never sets): inputs and button held for the whole run, the output
// of the static function inverted where it must differ from the button, and
// each LED channel lit "always" or never.
std::string DeviceShowing(int bits)
{
    const auto bit = [&](int b) { return ((bits >> b) & 1) != 0; };
    const std::string always = R"([{"atMs":0,"durationMs":100000000}])";
    const std::string never = "[]";
    const int output = bit(6) != bit(5) ? 0x80 : 0x00;
    const auto led = [&](int b) { return std::to_string(bit(b) ? 0x40 : 0x00); };
    return R"({"adapters":[{"chipType":5,"portId":1001,"device":{"settings":[)" + std::to_string(output) +
           ",1,244," + led(2) + "," + led(3) + "," + led(4) + R"(,194,197,1,2,2,2,50,127,0,1],)" +
           R"("references":[15000,15200,15400],"live":{"noise":0},"input1":)" + (bit(0) ? always : never) +
           R"(,"input2":)" + (bit(1) ? always : never) + R"(,"presses":)" + (bit(5) ? always : never) + "}}]}";
}

std::set<std::string> VisiblePictures(SimWindow& w)
{
    std::set<std::string> shown;
    for (const char* name : {"imgI1", "imgI2", "imgL1", "imgL1ws", "imgL2", "imgL2ws", "imgL3", "imgL3ws", "imgT",
                             "imgQ"})
        if (w.Widget(name)->isVisibleTo(&w.form())) shown.insert(name);
    return shown;
}

TEST_F(StatusDisplayTest, statusBits_showTheirPictures)
{
    const struct {
        int bits;
        std::set<std::string> pictures;
    } table[] = {
        {0x00, {"imgL1ws", "imgL2ws", "imgL3ws"}},
        {0x01, {"imgI1", "imgL1ws", "imgL2ws", "imgL3ws"}},
        {0x02, {"imgI2", "imgL1ws", "imgL2ws", "imgL3ws"}},
        {0x04, {"imgL1", "imgL2ws", "imgL3ws"}},
        {0x08, {"imgL1ws", "imgL2", "imgL3ws"}},
        {0x10, {"imgL1ws", "imgL2ws", "imgL3"}},
        {0x20, {"imgL1ws", "imgL2ws", "imgL3ws", "imgT"}},
        {0x40, {"imgL1ws", "imgL2ws", "imgL3ws", "imgQ"}},
        {0x60, {"imgL1ws", "imgL2ws", "imgL3ws", "imgT", "imgQ"}},
        {0x15, {"imgI1", "imgL1", "imgL2ws", "imgL3"}},
        {0x7F, {"imgI1", "imgI2", "imgL1", "imgL2", "imgL3", "imgT", "imgQ"}},
    };
    for (const auto& row : table) {
        SimWindow w(DeviceShowing(row.bits));
        w.Show();
        w.form().bbConnectClick();
        ASSERT_TRUE(w.form().LastReadOk) << row.bits;
        ASSERT_EQ(w.form().DeviceBuffer[TForm1::kReceiveArea + 36], row.bits) << "the record carries the bits";
        EXPECT_EQ(VisiblePictures(w), row.pictures) << "StatusBits 0x" << std::hex << row.bits;
    }
}

// One record, bar read twice: with "Dynamische Tasterauswertung" checked the
// band is gone, otherwise it runs from Ton to Toff. Tref 15200 (speed 1),
// On 194 and Off 197 half-percent steps: Ton 14744, Toff 14972.
TEST_F(StatusDisplayTest, levelBar_positionAndBandWithAndWithoutDynamicEvaluation)
{
    SimWindow w(DeviceShowing(0));
    w.Show();
    w.form().bbConnectClick();
    auto* bar = w.Find<LevelBar>("tbLevel");
    auto* delta = w.Find<QCheckBox>("cbDeltaTast");
    const struct {
        bool dynamicEvaluation;
        int selStart, selEnd;
    } cases[] = {{false, 14744, 14972}, {true, 0, 0}};
    for (const auto& c : cases) {
        delta->setChecked(c.dynamicEvaluation);
        w.form().bbReadClick();
        ASSERT_TRUE(w.form().LastReadOk);
        EXPECT_EQ(bar->Maximum(), 15200 + 15200 * 3 / 100) << c.dynamicEvaluation;
        EXPECT_EQ(bar->Minimum(), 14744 - 15200 * 4 / 100) << c.dynamicEvaluation;
        EXPECT_EQ(bar->Position(), 15200) << "TK of the untouched button";
        EXPECT_EQ(bar->SelStart(), c.selStart) << c.dynamicEvaluation;
        EXPECT_EQ(bar->SelEnd(), c.selEnd) << c.dynamicEvaluation;
    }
}

} // namespace
} // namespace vorlo::test
