/*
 * Checks how a command line turns into options, an exit status and messages in the right language.
 * Start runs StartOptions on an argument vector it builds, with string streams in place of the
 * console, and returns everything in a Started for the tests to compare. No status means that the
 * window would open, 0 that the request is already answered, as for help and version, and 2 a
 * usage error. The language is set for the whole process, so Start puts German back before it
 * returns.
 */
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

} // namespace
} // namespace vorlo
