/*
 * Decodes a hand-built 42-byte record and checks the fields, the reference chosen by the reaction
 * byte, the calibration flag, the text line and the level bar. Record returns a fresh valid
 * record, and a test changes single bytes of it before decoding to reach a special case.
 */
#include "protocol/status_record.h"

#include <gtest/gtest.h>

#include <array>

namespace vorlo {
namespace {

std::array<std::uint8_t, 42> Record()
{
    std::array<std::uint8_t, 42> raw{};
    // Stores a word high byte first: 15000 = 0x3A98 puts 0x3A at the given index and 0x98 after
    // it.
    auto word = [&](int at, int v) {
        raw[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v >> 8);
        raw[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(v & 0xFF);
    };
    // Reaction 1 selects the second of the three references at 16, 18 and 20, so Tref is 15200.
    raw[15] = 1;
    word(16, 15000);
    word(18, 0x3B60); // 15200
    word(20, 15400);
    // Bytes 22 to 25 are 80 00 00 01, which is 0x80000001.
    raw[22] = 0x80; // counter above 2^31 stays unsigned
    raw[25] = 0x01;
    word(26, 15010);
    word(28, 14950);
    word(30, 15020);
    word(32, 14900);
    word(34, 14800);
    raw[36] = 0x45;
    raw[37] = 53;
    word(38, 5001);
    raw[40] = 53;
    return raw;
}

TEST(StatusRecord, decode_takesBigEndianFieldsAndTheSelectedReference)
{
    const auto r = DecodeStatusRecord(Record().data());
    EXPECT_EQ(r.Tref(), 15200);
    EXPECT_EQ(r.counter, 0x80000001u);
    EXPECT_EQ(r.tk, 14950);
    EXPECT_EQ(r.ton, 14900);
    EXPECT_EQ(r.toff, 14800);
    EXPECT_EQ(r.statusBits, 0x45);
    EXPECT_EQ(r.hardwareId, 5001);
    EXPECT_FALSE(r.NeedsCalibration());
    // The line does not follow the record's order: Temp comes from offset 30 and TK from 28.
    EXPECT_EQ(ValuesLine(r), "T:15010   Temp:15020   TK:14950   Tref:15200   Ton:14900   Toff:14800");
}

TEST(StatusRecord, trefFollowsReactionByte_aboveTwoTakesTheSlowReference)
{
    const struct {
        std::uint8_t reaction;
        int tref;
    } cases[] = {{0, 15000}, {1, 15200}, {2, 15400}, {3, 15400}, {255, 15400}};
    for (const auto& c : cases) {
        auto raw = Record();
        raw[15] = c.reaction;
        EXPECT_EQ(DecodeStatusRecord(raw.data()).Tref(), c.tref) << int(c.reaction);
    }
}

TEST(StatusRecord, neverCalibrated_referencesOfFFNeedCalibration)
{
    auto raw = Record();
    // Overwrites all three references, so the result does not hang on the reaction byte; 0xFFFF
    // reads as 65535.
    for (int i = 16; i < 22; ++i) raw[static_cast<std::size_t>(i)] = 0xFF;
    raw[15] = 0;
    const auto r = DecodeStatusRecord(raw.data());
    EXPECT_EQ(r.Tref(), 65535);
    EXPECT_TRUE(r.NeedsCalibration());
}

TEST(StatusRecord, levelBar_rangeFromTrefAndTon_bandFromThresholds)
{
    const auto r = DecodeStatusRecord(Record().data());
    const auto bar = ComputeLevelBar(r, false);
    // The lower end is measured from Ton and the upper from Tref, giving 14292 and 15656.
    EXPECT_EQ(bar.minimum, 14900 - 608);
    EXPECT_EQ(bar.maximum, 15200 + 456);
    EXPECT_EQ(bar.position, 14950);
    // The band runs from Ton to Toff without sorting, so its start may lie above its end, as 14900
    // and 14800 do here.
    EXPECT_EQ(bar.selStart, 14900);
    EXPECT_EQ(bar.selEnd, 14800);

    const auto noBand = ComputeLevelBar(r, true);
    EXPECT_EQ(noBand.selStart, 0);
    EXPECT_EQ(noBand.selEnd, 0);
}

} // namespace
} // namespace vorlo
