#include "app/app_main.h"
#include "common/translate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vorlo {
namespace {

struct Started {
    std::optional<int> status;
    std::string out, err;
    AppOptions options;
};

Started Start(std::vector<std::string> args)
{
    // The program name goes in before any pointer is taken: inserting later could move the strings
    // and leave argv pointing at their old places.
    args.insert(args.begin(), "vorlo-manager");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    Started s;
    s.status = StartOptions(static_cast<int>(argv.size()), argv.data(), out, err, s.options);
    s.out = out.str();
    s.err = err.str();
    // The other tests of this program expect the German catalogue.
    SetupTranslation(nullptr, "de");
    return s;
}

// The language must be in place before the first message, wherever --lang
// stands among the arguments; an unknown one is a usage error, not German.
TEST(AppOptions, languageFirst_unknownLanguageRefused)
{
    // In the second row the bad option comes before --lang=en and is still reported in English.
    // With "fr" no usable language was given, so the refusal itself is in German. The last row
    // carries -platform offscreen, an option of Qt's own, which must not count as unrecognised.
    const struct {
        std::vector<std::string> args;
        const char* errStart; // empty: the window would start
    } cases[] = {
        {{"--lang", "en", "--bogus"}, "vorlo-manager: Unrecognised option: --bogus\nUsage: vorlo-manager"},
        {{"--bogus", "--lang=en"}, "vorlo-manager: Unrecognised option: --bogus\nUsage: vorlo-manager"},
        {{"--bogus"}, "vorlo-manager: Unbekannte Option: --bogus\nAufruf: vorlo-manager"},
        {{"--lang=fr"}, "vorlo-manager: --lang: erwartet de oder en, erhalten \"fr\"\nAufruf:"},
        {{"--lang", "fr", "--sim"}, "vorlo-manager: --lang: erwartet de oder en, erhalten \"fr\""},
        {{"--lang", "en", "--virtual-time"}, "vorlo-manager: --virtual-time only works together with --sim."},
        {{"--lang"}, "vorlo-manager: --lang braucht eine Sprache"},
        {{"--lang", "en", "--sim", "-platform", "offscreen"}, ""},
    };
    for (const auto& c : cases) {
        const Started s = Start(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        if (*c.errStart == '\0') {
            EXPECT_FALSE(s.status) << joined << s.err;
            EXPECT_EQ(s.options.language, "en");
            EXPECT_TRUE(s.options.simulated);
            continue;
        }
        EXPECT_EQ(s.status, 2) << joined;
        // rfind with position 0 can only match at the very start, so this is a starts-with test: 0
        // on a match, npos otherwise. The usage text that follows is not compared.
        EXPECT_EQ(s.err.rfind(c.errStart, 0), 0u) << joined << "\n" << s.err;
    }
}

TEST(AppOptions, helpInEnglish_exitsZero)
{
    // --help stands before --lang, so the usage may not be printed until the language is known.
    const Started s = Start({"--help", "--lang", "en"});
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out.rfind("Usage: vorlo-manager", 0), 0u) << s.out;
}

TEST(AppOptions, versionAndTrace)
{
    const Started version = Start({"--version", "--lang", "en"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vorlo-manager 5.32\n");

    // A path with a space arrives as one argument and is kept as it is. --trace as the last
    // argument and --trace= with nothing after it are the same error.
    const struct {
        std::vector<std::string> args;
        std::string tracePath; // empty: a usage error
    } cases[] = {
        {{"--sim", "--trace", "t.txt"}, "t.txt"},
        {{"--trace=dir/t 1.txt", "--sim"}, "dir/t 1.txt"},
        {{"--sim", "--trace"}, ""},
        {{"--sim", "--trace="}, ""},
    };
    for (const auto& c : cases) {
        const Started s = Start(c.args);
        if (c.tracePath.empty()) {
            EXPECT_EQ(s.status, 2) << c.args.back();
            EXPECT_EQ(s.err.rfind("vorlo-manager: --trace braucht einen Dateinamen.\nAufruf:", 0), 0u) << s.err;
        } else {
            EXPECT_FALSE(s.status) << s.err;
            EXPECT_EQ(s.options.tracePath, c.tracePath);
        }
    }
}

// The station's board takes its recipe and what its records name; the
// options only it reads are refused without it, and so are those it cannot
// honour.
TEST(AppOptions, stationBoard)
{
    const Started board =
        Start({"--station", "r.ini", "--sim=day.json", "--virtual-time", "--lot", "L1", "--operator=Anna", "--units", "12"});
    ASSERT_FALSE(board.status) << board.err;
    EXPECT_EQ(board.options.stationRecipe, "r.ini");
    EXPECT_EQ(board.options.scenarioPath, "day.json");
    EXPECT_EQ(board.options.lot, "L1");
    EXPECT_EQ(board.options.operatorName, "Anna");
    EXPECT_EQ(board.options.units, 12);

    const struct {
        std::vector<std::string> args;
        const char* err;
    } refused[] = {
        {{"--lot", "L1"}, "vorlo-manager: --lot gilt nur zusammen mit --station.\nAufruf:"},
        {{"--sim", "--units", "3"}, "vorlo-manager: --units gilt nur zusammen mit --station.\nAufruf:"},
        {{"--station"}, "vorlo-manager: --station braucht eine Rezeptdatei.\nAufruf:"},
        {{"--station", "r.ini", "--units", "0"}, "vorlo-manager: --units: erwartet eine Zahl von 1 bis 1000000, erhalten \"0\""},
        {{"--station", "r.ini", "--units=12x"}, "vorlo-manager: --units: erwartet eine Zahl von 1 bis 1000000, erhalten \"12x\""},
        {{"--station", "r.ini", "--sim", "--trace", "t"}, "vorlo-manager: --trace gilt nicht zusammen mit --station."},
        {{"--station", "r.ini", "--sim", "--sim-state", "s"}, "vorlo-manager: --sim-state gilt nicht zusammen mit --station."},
        {{"--lang", "en", "--operator", "A"}, "vorlo-manager: --operator only works together with --station.\nUsage:"},
    };
    for (const auto& c : refused) {
        const Started s = Start(c.args);
        EXPECT_EQ(s.status, 2) << c.args.back();
        EXPECT_EQ(s.err.rfind(c.err, 0), 0u) << s.err;
    }
}

} // namespace
} // namespace vorlo
