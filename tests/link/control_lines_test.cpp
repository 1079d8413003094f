/*
 * Checks the CBUS masks and the timed line sequences that switch the device between its modes. A
 * mask has the output pins in its high digit and their levels in the low one, with the power line
 * on bit 2 and the mode line on bit 3. The event log of the simulated world shows the order of
 * steps, and its virtual clock the pauses.
 */
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "link_fixture.h"

namespace vorlo {
namespace {

using testing::OneAdapter;
using testing::SimWorld;

TEST(ControlLines, maskFromSelectorAndPresentLevels)
{
    // Only the selected line changes: levels 1011 with the power line set high give 1111, so 0xFF.
    // Selector 0 picks no line and leaves the levels alone.
    const struct {
        std::uint8_t levels, selector, mask;
    } cases[] = {
        {0b1011, kPowerLineHigh, 0xFF}, {0b1111, kModeLineLow, 0xF7}, {0b0000, kModeLineHigh, 0xF8},
        {0b1111, kPowerLineLow, 0xFB},  {0b0011, kModeLineLow, 0xF3},  {0b0001, 0x00, 0xF1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CbusMask(kAllOutputs, c.levels, c.selector), c.mask)
            << int(c.levels) << " " << int(c.selector);
}

TEST(ControlLines, connectSequence_linesOrderAndPauses)
{
    // CBUS0 and CBUS1 start high here and must keep their level throughout.
    SimWorld w(OneAdapter(R"(,"cbusLevels":7)"));
    const FtHandle h = OpenLink(*w.env, 305419896, kLinkBaud);
    std::vector<bool> windowStates;
    w.env->setWindowEnabled = [&](bool on) { windowStates.push_back(on); };
    CommandModePowerUp(*w.env, h);
    const std::vector<std::string> expected = {"open",      "cbus F7",  "cbus F3", "pause 500", "cbus FB",
                                               "cbus FF",   "pause 250", "cbus F7", "purge RX TX", "pause 50"};
    EXPECT_EQ(w.Events(), expected);
    EXPECT_EQ(windowStates, (std::vector<bool>{false, true}));
    // The pauses of 500, 250 and 50 ms make up the whole time; the line changes and the purge take
    // none.
    EXPECT_DOUBLE_EQ(w.clock.NowMs(), 800.0);
}

TEST(ControlLines, disconnectSequence_leavesModeLineLow)
{
    SimWorld w(OneAdapter());
    const FtHandle h = OpenLink(*w.env, 305419896, kLinkBaud);
    OperatingModePowerUp(*w.env, h);
    EXPECT_EQ(w.Events(), (std::vector<std::string>{"open", "cbus F4", "cbus F0", "pause 500", "cbus F4"}));
}

TEST(ControlLines, failingBitMode_returnsMinusOneAndTheSequenceGoesOn)
{
    SimWorld w(OneAdapter(R"(,"bitModeFails":true)"));
    const FtHandle h = OpenLink(*w.env, 305419896, kLinkBaud);
    EXPECT_EQ(SetCbusLines(*w.env, h, kAllOutputs, kPowerLineHigh), -1);
    CommandModePowerUp(*w.env, h);
    EXPECT_DOUBLE_EQ(w.clock.NowMs(), 800.0);
}

} // namespace
} // namespace vorlo
