/*
 * Takes the simulated device from command mode into its bootloader and plays an update: connect
 * byte, numbered 67-byte blocks with a one-byte answer each, then the closing pair that restarts
 * it. Order matters, as EnterBootloader needs a fresh harness and the connect exchange comes
 * before the first block. Results are checked twice, in the bytes on the line and in the device's
 * flash and memory.
 */
#include "sim_harness.h"

namespace vorlo::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Layout is index low byte, index high byte, 64 data bytes and the sum of those 66 modulo 256.
// Block(0, 0x42) sums to 64 * 0x42 = 0x1080, so its last byte is 0x80.
Bytes Block(std::uint16_t index, std::uint8_t fill)
{
    Bytes b{static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)};
    b.insert(b.end(), 64, fill);
    b.push_back(Sum(b, 66));
    return b;
}

// Connected, then handed to the bootloader with the enter-update command.
void EnterBootloader(SimHarness& h)
{
    h.Connect();
    h.Write(Frame(0xFA, 0xFF));
    // Four bytes are the 3-byte echo plus the 0xFA reply. ASSERT_EQ needs a function returning
    // void, and a failure leaves only this helper.
    ASSERT_EQ(h.Read(4).size(), 4u);
    ASSERT_EQ(h.Device().Mode(), DeviceMode::Bootloader);
}

TEST(Bootloader, happyPath_programsBlocksCountsUpdateAndRestartsInOperatingMode)
{
    SimHarness h(DeviceScenario(R"("updateCount": 2, "bootloader": {"programmingDelayMs": 20})"));
    EnterBootloader(h);
    EXPECT_EQ(h.Exchange({0xB3}), (Bytes{0xB3, 0xC4}));

    for (std::uint16_t i = 0; i < 2; ++i) {
        const double start = h.Now();
        h.Write(Block(i, static_cast<std::uint8_t>(0x10 + i)));
        EXPECT_EQ(h.Read(67), Block(i, static_cast<std::uint8_t>(0x10 + i)));
        EXPECT_EQ(h.Read(1), Bytes{0x00});
        // 67 out, 67 echoed, then the answer once the block is programmed.
        EXPECT_NEAR(h.Now() - start, 135 * kByteMs + 20, 1e-6);
    }
    EXPECT_EQ(h.Exchange({0xFF, 0xFF}), (Bytes{0xFF, 0xFF}));

    EXPECT_EQ(h.Device().Mode(), DeviceMode::Operating);
    EXPECT_EQ(h.Device().Memory()[0xFF], 3);
    EXPECT_EQ(h.Device().BlocksStored(), 2);
    // Byte 63 ends block 0 and byte 64 starts block 1, so index times 64 gives the flash address;
    // byte 128 was never programmed and reads erased.
    EXPECT_EQ(h.Device().Flash()[63], 0x10);
    EXPECT_EQ(h.Device().Flash()[64], 0x11);
    EXPECT_EQ(h.Device().Flash()[128], 0xFF);
}

struct AnswerCase {
    const char* name;
    const char* bootloader;
    bool breakSum;
    Bytes answers; // to three attempts at block 0
};

class BlockAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BlockAnswers, blockAttempts_areAnsweredBySumOrScript)
{
    SimHarness h(DeviceScenario(std::string(R"("bootloader": )") + GetParam().bootloader));
    EnterBootloader(h);
    h.Exchange({0xB3});
    Bytes block = Block(0, 0x42);
    // Byte 66 is the sum, so 0x80 becomes 0x81 while index and data stay right.
    if (GetParam().breakSum) ++block[66];
    Bytes answers;
    for (int attempt = 0; attempt < 3; ++attempt) {
        h.Write(block);
        h.Read(67);
        const Bytes a = h.Read(1);
        answers.insert(answers.end(), a.begin(), a.end());
    }
    EXPECT_EQ(answers, GetParam().answers);
    // A block reaches flash only when its last answer is 0x00; a scripted refusal keeps it out
    // even though its sum is right. In the second case the script runs dry after two answers and
    // the third attempt is judged by its sum.
    EXPECT_EQ(h.Device().Flash()[0], GetParam().answers.back() == 0x00 ? 0x42 : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, BlockAnswers,
    ::testing::Values(
        AnswerCase{"wrongSumAnsweredFF", "{}", true, {0xFF, 0xFF, 0xFF}},
        AnswerCase{"scriptedFFTwiceThenStored", R"({"blockAnswers": [{"block": 0, "answers": [255, 255]}]})",
                   false, {0xFF, 0xFF, 0x00}},
        AnswerCase{"scriptedUnknownAnswer", R"({"blockAnswers": [{"block": 0, "answers": ["0x42", "0x42", "0x42"]}]})",
                   false, {0x42, 0x42, 0x42}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bootloader, scriptedConnectAnswer_isSentInsteadOfB3C4)
{
    SimHarness h(DeviceScenario(R"("bootloader": {"connectAnswer": ["0xB3", "0xC5"]})"));
    EnterBootloader(h);
    // The leading 0x00 brings nothing back, not even an echo; the answer starts at 0xB3.
    EXPECT_EQ(h.Exchange({0x00, 0xB3}), (Bytes{0xB3, 0xC5}));
}

} // namespace
} // namespace vorlo::sim::test
