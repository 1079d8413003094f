#include "common/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorlo {
namespace {

TEST(Text, parseUnsigned_takesDecimalAndHexUpToItsLimit)
{
    struct Case {
        const char* text;
        std::uint64_t max;
        std::optional<std::uint64_t> want;
    };
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"0", 255, 0},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"0xFF", 255, 255},
        {"0x100", 255, std::nullopt},
        {"0x", 255, std::nullopt},
        {"", 255, std::nullopt},
        {"-1", 255, std::nullopt},
        {"+1", 255, std::nullopt},
        {" 1", 255, std::nullopt},
        {"1 ", 255, std::nullopt},
        {"12a", 255, std::nullopt},
        {"0xfg", 255, std::nullopt},
        {"5", 3, std::nullopt},
        {"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu, std::nullopt},
        {"18446744073709551615", all, all},
        {"18446744073709551616", all, std::nullopt},
        {"000000000000000000000000000042", 255, 42},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseUnsigned(c.text, c.max), c.want) << c.text;
}

TEST(Text, trimmedAndCaseFoldingAreAsciiOnly)
{
    EXPECT_EQ(Trimmed(" \t key = v \r\n"), "key = v");
    EXPECT_EQ(Trimmed(" \t\r\n"), "");
    EXPECT_EQ(AsciiLower("Firmware ÄÖ"), "firmware ÄÖ");
    EXPECT_TRUE(EqualsIgnoringCase("SLOTS", "slots"));
    EXPECT_FALSE(EqualsIgnoringCase("slot", "slots"));
}

} // namespace
} // namespace vorlo
