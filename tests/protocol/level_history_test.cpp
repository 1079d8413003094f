/*
 * Feeds LevelHistory with records at given times and checks which samples it keeps and which value
 * range it offers a chart. Old samples drop out as new ones are added, and the range has to stay
 * usable for no data and for a flat line.
 */
#include "protocol/level_history.h"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

StatusRecord Record(int tk, int ton = 14900, int toff = 14800, int tref = 15200)
{
    StatusRecord r;
    // Reaction 0 selects the first reference, so tref has to stand there to reach the samples.
    r.settings[addr::Reaction] = 0;
    r.references = {static_cast<std::uint16_t>(tref), 0, 0};
    r.tk = static_cast<std::uint16_t>(tk);
    r.ton = static_cast<std::uint16_t>(ton);
    r.toff = static_cast<std::uint16_t>(toff);
    return r;
}

TEST(LevelHistory, keepsTheLastMinuteOfReadAlls)
{
    LevelHistory h;
    // 400 ms polling for 70 s: the first 10 s fall out of the window.
    for (int i = 0; i <= 175; ++i) h.Add(i * 400.0, Record(15000 + i));
    ASSERT_FALSE(h.Empty());
    EXPECT_DOUBLE_EQ(h.Samples().back().tMs, 70'000.0);
    // The window is 60 s with its edge included: the newest sample is at 70 s, so the one at
    // exactly 10 s stays. That is i = 25, hence tk 15025.
    EXPECT_DOUBLE_EQ(h.Samples().front().tMs, 10'000.0);
    EXPECT_EQ(h.Samples().front().tk, 15025);
    EXPECT_EQ(h.Samples().back().tref, 15200);
}

TEST(LevelHistory, valueRangeHoldsLevelBandAndReference)
{
    LevelHistory h;
    EXPECT_LT(h.ValueRange().low, h.ValueRange().high) << "an empty chart still has a scale";
    h.Add(0, Record(14700));
    h.Add(400, Record(15100));
    const auto r = h.ValueRange();
    EXPECT_LT(r.low, 14700);
    EXPECT_GT(r.high, 15200);
    // Without the clear, the earlier samples would widen the range and hide the flat case.
    h.Clear();
    h.Add(0, Record(15000, 15000, 15000, 15000));
    EXPECT_LT(h.ValueRange().low, h.ValueRange().high) << "a flat line gets room";
}

} // namespace
} // namespace vorlo
