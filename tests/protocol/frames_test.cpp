/*
 * Checks the byte level of the protocol without a link: frames built from a value and a register,
 * and answers decoded from raw bytes and a length. The decoders give an empty result for a wrong
 * length or a failed check, so the tests pair a good answer with slightly damaged ones.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlo {
namespace {

struct FrameCase {
    std::uint8_t value;
    std::uint8_t reg;
    RegisterFrame wire;
};

TEST(Frames, buildFrame_matchesTheWireBytes)
{
    // The third byte is the low byte of the sum of the first two: 0xFF + 0x0F = 0x10E goes out as
    // 0x0E, and 0x05 + 0x0F = 0x14 fits without a carry.
    const std::vector<FrameCase> cases = {
        {CMD_IDENTIFY, REG_COMMAND, {0xF0, 0xFF, 0xEF}},
        {CMD_READ_VERSION, REG_COMMAND, {0x02, 0xFF, 0x01}},
        {CMD_READ_ALL, REG_COMMAND, {0xFE, 0xFF, 0xFD}},
        {CMD_TEACH_REFERENCE, REG_COMMAND, {0xFC, 0xFF, 0xFB}},
        {CMD_ENTER_UPDATE, REG_COMMAND, {0xFA, 0xFF, 0xF9}},
        {0x00, REG_READ_BYTE, {0x00, 0xFE, 0xFE}},
        {0x01, REG_READ_BYTE, {0x01, 0xFE, 0xFF}},
        {0xFF, REG_READ_BYTE, {0xFF, 0xFE, 0xFD}},
        {EE_FIRST_CAL_DAY, REG_READ_BYTE, {0xF0, 0xFE, 0xEE}},
        {0xFF, 0x0F, {0xFF, 0x0F, 0x0E}},
        {0x05, 0x0F, {0x05, 0x0F, 0x14}},
        {0xF5, 0x0F, {0xF5, 0x0F, 0x04}},
        {0xFF, 0xFD, {0xFF, 0xFD, 0xFC}},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFrame(c.value, c.reg), c.wire) << int(c.value) << "/" << int(c.reg);
}

TEST(Frames, identityAnswer_acceptedOnlyWithFullLengthAndSum)
{
    // 0x35 + 0x13 + 0x89 + 0x35 = 0x106, so the sum byte is 0x06. The hardware id is big-endian,
    // 0x1389 = 5001, and 0x35 = 53 reads as V5.3.
    const std::uint8_t good[5] = {0x35, 0x13, 0x89, 0x35, 0x06};
    const auto a = DecodeIdentityAnswer(good, 5);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->hardwareId, 5001);
    EXPECT_EQ(VersionText(a->firmwareVersion), "V5.3");
    EXPECT_EQ(RequiredVersionText(a->requiredManagerVersion), "V5.3x");

    const std::uint8_t offByOne[5] = {0x35, 0x13, 0x89, 0x35, 0x07};
    EXPECT_FALSE(DecodeIdentityAnswer(offByOne, 5));
    EXPECT_FALSE(DecodeIdentityAnswer(good, 4));
    // A negative length must be turned down like a short one, before any byte is used.
    EXPECT_FALSE(DecodeIdentityAnswer(good, -1));

    // 0x8001 is 32769, but would come out negative if it passed through a signed 16-bit type.
    const std::uint8_t high[5] = {0x2A, 0x80, 0x01, 0x35, static_cast<std::uint8_t>(0x2A + 0x80 + 0x01 + 0x35)};
    EXPECT_EQ(DecodeIdentityAnswer(high, 5)->hardwareId, 32769) << "hardware ids stay unsigned";
}

TEST(Frames, versionTexts)
{
    EXPECT_EQ(VersionText(7), "V0.7");
    EXPECT_EQ(VersionText(255), "V25.5");
    EXPECT_EQ(VersionText(42), "V4.2");
    EXPECT_EQ(RequiredVersionText(52), "V5.2x");
}

TEST(Frames, referenceAndByteAnswers)
{
    // 0x3A98 = 15000, and 0x3A + 0x98 = 0xD2 is the sum byte.
    const std::uint8_t ref[3] = {0x3A, 0x98, 0xD2};
    EXPECT_EQ(DecodeReferenceAnswer(ref, 3), 15000);
    const std::uint8_t badRef[3] = {0x3A, 0x98, 0xD3};
    EXPECT_FALSE(DecodeReferenceAnswer(badRef, 3));
    EXPECT_FALSE(DecodeReferenceAnswer(ref, 2));

    // A byte answer has no sum; the value comes twice and counts when both copies agree.
    const std::uint8_t same[2] = {0x41, 0x41};
    const std::uint8_t differ[2] = {0x41, 0x42};
    EXPECT_EQ(DecodeByteAnswer(same, 2), 0x41);
    EXPECT_FALSE(DecodeByteAnswer(differ, 2));
    EXPECT_FALSE(DecodeByteAnswer(same, 1));
}

} // namespace
} // namespace vorlo
