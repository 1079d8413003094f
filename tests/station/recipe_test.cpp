// What a station refuses to start on: one table of recipes and what is said.

#include "station/recipe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorlo::station {
namespace {

std::string Dir()
{
    const auto p = std::filesystem::temp_directory_path() / ("vorlo-recipe-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
}

// Binary mode matters here: the zero byte, the byte-order mark and the CRLF line ends in the tests
// below must reach the loader unchanged. A repeated name overwrites the earlier file, and the
// stream is closed before the path is returned.
std::string Write(const std::string& name, const std::string& text)
{
    const std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A complete section that gives a recipe something to do, so a case that appends it is not also
// refused for doing nothing. It opens a new section, so extra [recipe] keys must be placed before
// it.
const std::string kSettings = std::string("[settings]\nfile=") + VORLO_SCENARIO_DIR + "/station-settings.ini\n";
const std::string kHex = std::string(VORLO_SCENARIO_DIR) + "/station-firmware.hex";

// Builds a firmware section with a good version and file by default, so a case spoils just the
// part it is about. The hash is written as given, right or wrong.
std::string Firmware(const std::string& sha, const std::string& version = "5.4", const std::string& file = kHex)
{
    return "[firmware]\nfile=" + file + "\nsha256=" + sha + "\nversion=" + version + "\n";
}

// Lets the loader work out the hash of the firmware file. The recipe is refused because "0" is not
// that hash, but the recipe it returns holds the computed one, so ok() is deliberately not asked.
// This way no test needs changing when the firmware file does. The result is empty if no firmware
// was recorded, which callers must check.
std::string HexSha()
{
    const LoadedRecipe r = LoadRecipe(Write("probe.ini", "[recipe]\nname=x\nhardwareId=1\n" + Firmware("0")));
    return r.recipe.firmware ? r.recipe.firmware->sha256 : std::string();
}

TEST(Recipe, theDayRecipeIsGoodAndNamesItsSteps)
{
    const LoadedRecipe r = LoadRecipe(VORLO_SCENARIO_DIR "/station-recipe.ini");
    ASSERT_TRUE(r.ok()) << r.problems.front().message;
    EXPECT_EQ(r.recipe.name, "Vorlo 5 Serie A");
    EXPECT_EQ(StepNames(r.recipe.Steps()), (std::vector<std::string>{"connect", "firmware", "settings", "final-read"}));
    EXPECT_EQ(r.recipe.firmware->version, 54);
    // Shows that the firmware file was really read and cut into blocks, not just named.
    EXPECT_GT(r.recipe.firmware->blocks, 0);
    EXPECT_EQ(r.recipe.SlotName(0x00010003), "Platz 3");
    // A SHA-256 in hex digits: 256 bits at 4 bits a digit.
    EXPECT_EQ(r.recipe.sha256.size(), 64u);
}

// Each case spoils one thing in an otherwise usable recipe. The expected reason may be in any of
// the problems, but the error code is checked on the first.
TEST(Recipe, everyFaultIsRefusedWithItsReason)
{
    const std::string good = "[recipe]\nname=Serie A\nhardwareId=5001\n";
    const std::string sha = HexSha();
    // Without a proper hash, cases meant to fail for another reason, such as the bad version,
    // would have a wrong hash as well.
    ASSERT_EQ(sha.size(), 64u);
    const std::string empty = Write("empty.hex", "");
    // A well-formed file whose 16 data bytes sit at address 0x4000. Its checksum is right: 0x10 +
    // 0x40 + 0x78 for the data is 0xC8, and 0x38 brings that to 0x100. So the only thing left to
    // refuse is that none of it lies where firmware is flashed.
    const std::string outside = Write("outside.hex", ":10400000000102030405060708090A0B0C0D0E0F38\n:00000001FF\n");
    std::ifstream hexIn(kHex, std::ios::binary);
    const std::string hexText{std::istreambuf_iterator<char>(hexIn), std::istreambuf_iterator<char>()};
    // The second copy puts records behind the first end record. Like the empty and the outside
    // file, it is used with the hash of the real firmware, so the wanted reason must be told even
    // though the hash doesn't fit.
    const std::string twice = Write("twice.hex", hexText + hexText);
    struct Case {
        std::string name;
        std::string text;
        std::string said;
        ErrorCode code;
    };
    // The binary case passes its length, 8 + 1 + 6 = 15, because the string would otherwise end at
    // the zero byte. "fixture twice" writes one port in two ways, 65537 being 0x10001, so ports
    // must be compared as numbers and not as text. IoError is expected only where a named file
    // can't be opened; bad content is BadFile.
    const std::vector<Case> cases = {
        {"empty", "", "ist leer", ErrorCode::BadFile},
        {"binary", std::string("[recipe]\0name=x", 15), "keine Textdatei", ErrorCode::BadFile},
        {"mistyped key", good + "hardwareID2=5\n" + kSettings, "unbekannter Schlüssel \"hardwareID2\" in [recipe]; gemeint ist wohl \"hardwareId\"", ErrorCode::BadFile},
        {"mistyped section", good + "[setings]\nfile=x\n", "unbekannter Abschnitt [setings]; gemeint ist wohl \"settings\"", ErrorCode::BadFile},
        {"no recipe section", kSettings, "[recipe] fehlt", ErrorCode::BadFile},
        {"no hardware", "[recipe]\nname=x\n" + kSettings, "hardwareId=", ErrorCode::BadFile},
        {"bad hardware", "[recipe]\nname=x\nhardwareId=5001,70000\n" + kSettings, "erhalten \"70000\"", ErrorCode::BadFile},
        {"nothing to do", good, "das Rezept tut nichts", ErrorCode::BadFile},
        {"wrong hash", good + Firmware(std::string(64, '0')), "SHA-256 von", ErrorCode::BadFile},
        {"no hash", good + "[firmware]\nfile=" + kHex + "\nversion=54\n", "sha256=", ErrorCode::BadFile},
        {"hex missing", good + Firmware(sha, "5.4", Dir() + "/gone.hex"), "gone.hex", ErrorCode::IoError},
        {"hex empty", good + Firmware(sha, "5.4", empty), "ist leer", ErrorCode::BadFile},
        {"hex flashes nothing", good + Firmware(sha, "5.4", outside), "nichts zu flashen", ErrorCode::BadFile},
        {"hex goes on after its end", good + Firmware(sha, "5.4", twice),
         "Zeilen nach dem Ende-Satz (Zeile", ErrorCode::BadFile},
        {"bad version", good + Firmware(sha, "5.45"), "erhalten \"5.45\"", ErrorCode::BadFile},
        {"settings missing", good + "[settings]\nfile=nowhere.ini\n", "nowhere.ini", ErrorCode::IoError},
        {"settings not settings", good + "[settings]\nfile=" + kHex + "\n", "station-firmware.hex", ErrorCode::BadFile},
        {"calibration mode", good + "[calibration]\nmode=rnu\n", "gemeint ist wohl \"run\"", ErrorCode::BadFile},
        {"calibration without tester", good + "[calibration]\nmode=run\n", "tester=", ErrorCode::BadFile},
        {"slot names twice", good + kSettings + "[slots]\n1=A\n2=A\n", "\"A\" steht zweimal", ErrorCode::BadFile},
        {"slot not a port", good + kSettings + "[slots]\nPlatz=A\n", "erwartet port-ID=Name", ErrorCode::BadFile},
        {"retries", good + "retries=9\n" + kSettings, "retries", ErrorCode::BadFile},
        {"fixture not a port", good + kSettings + "[fixtures]\nPlatz=5\n", "erwartet cycles=N oder port-ID=N", ErrorCode::BadFile},
        {"fixture cycles zero", good + kSettings + "[fixtures]\ncycles=0\n", "von 1 bis 100000000, erhalten \"0\"", ErrorCode::BadFile},
        {"fixture cycles text", good + kSettings + "[fixtures]\n65537=viele\n", "erhalten \"viele\"", ErrorCode::BadFile},
        {"fixture twice", good + kSettings + "[fixtures]\n65537=5\n0x10001=6\n", "port-ID 0x10001 steht zweimal", ErrorCode::BadFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("case.ini", c.text);
        const LoadedRecipe r = LoadRecipe(path);
        // Stops the whole test when a faulty recipe is accepted, since the checks below read the
        // first problem.
        ASSERT_FALSE(r.ok());
        bool said = false;
        for (const auto& p : r.problems) said = said || p.message.find(c.said) != std::string::npos;
        EXPECT_TRUE(said) << r.problems.front().message;
        // The path looked for next is the recipe's own, even when the fault lies in the settings
        // or firmware file it points to.
        EXPECT_EQ(r.problems.front().code, c.code) << r.problems.front().message;
        // Every complaint names the file it is about.
        EXPECT_NE(r.problems.front().message.find(path), std::string::npos) << r.problems.front().message;
    }
}

TEST(Recipe, maintenanceLimitsForAllFixturesAndForOne)
{
    const std::string path = Write("limits.ini", "[recipe]\nname=x\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR
                                                 "/station-settings.ini\n[fixtures]\nCycles=20000\n0x10002=5000\n");
    const LoadedRecipe r = LoadRecipe(path);
    ASSERT_TRUE(r.ok()) << r.problems.front().message;
    // This port has no line of its own and gets the general limit; 0x10002 has one, which takes
    // precedence. The key is written "Cycles" to show that its case doesn't matter.
    EXPECT_EQ(r.recipe.CycleLimit(0x10001), 20000);
    EXPECT_EQ(r.recipe.CycleLimit(0x10002), 5000);
    // With no [fixtures] section there is no limit at all, not some built-in number.
    EXPECT_FALSE(LoadRecipe(Write("no-limits.ini", "[recipe]\nname=x\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR
                                              "/station-settings.ini\n")).recipe.CycleLimit(1));
}

TEST(Recipe, problemsAreToldInTheOrderOfTheirLines)
{
    // The firmware's bad version (line 4) is checked after the recipe's bad
    // retries (line 7) but is the first a reader meets; a missing setting
    // of the whole file comes last.
    const std::string text = "; a comment\n[firmware]\nfile=" + kHex + "\nversion=five\nsha256=" + HexSha() +
                             "\n[recipe]\nretries=9\nhardwareId=5001\n";
    const LoadedRecipe r = LoadRecipe(Write("order.ini", text));
    // The exact count is why the text carries the right hash: a wrong one would be a further
    // problem.
    ASSERT_EQ(r.problems.size(), 3u);
    EXPECT_EQ(r.problems[0].line, 4);
    EXPECT_EQ(r.problems[1].line, 7);
    // The missing name= has no line, so it carries 0. Sorting by the bare number would put it
    // first, but it has to come after the problems that have a line.
    EXPECT_EQ(r.problems[2].line, 0);
    EXPECT_NE(r.problems[0].message.find("order.ini, Zeile 4: version"), std::string::npos) << r.problems[0].message;
}

TEST(Recipe, readAsWindowsReadsIniFiles)
{
    // A comment only at the start of a line; quotes around a value go; a
    // byte-order mark and CRLF line ends are read past; names in any case.
    const std::string text = "\xEF\xBB\xBF[RECIPE]\r\n  ; Serie A, first shift\r\nName=\"Serie A ; B\"\r\n"
                             "HARDWAREID=5001\r\n# off for now\r\n[outputtest]\r\nenabled=yes\r\n";
    const LoadedRecipe r = LoadRecipe(Write("windows.ini", text));
    ASSERT_TRUE(r.ok()) << r.problems.front().message;
    // The quotes are gone but the semicolon stays, as it is not at the start of a line.
    EXPECT_EQ(r.recipe.name, "Serie A ; B");
    EXPECT_EQ(r.recipe.hardwareIds, (std::vector<std::uint16_t>{5001}));
    // The output test alone counts as something to do, so this recipe passes without settings or
    // firmware.
    EXPECT_TRUE(r.recipe.outputTest);

    // What follows a value on its line belongs to it: a note after a number
    // makes it no number.
    const LoadedRecipe noted = LoadRecipe(Write("noted.ini", "[recipe]\nname=A\nhardwareId=5001 ; Serie A\n"));
    // This recipe also has no steps, yet only the bad number is reported: the complaint that a
    // recipe does nothing is not added on top of another fault.
    ASSERT_EQ(noted.problems.size(), 1u);
    EXPECT_NE(noted.problems[0].message.find("Zeile 3: hardwareId"), std::string::npos) << noted.problems[0].message;
}

// A file that isn't there must be told apart from one that is there but empty, which the table
// above expects as BadFile.
TEST(Recipe, aMissingRecipeFileIsAnIoError)
{
    const LoadedRecipe r = LoadRecipe(Dir() + "/none.ini");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.problems.front().code, ErrorCode::IoError);
}

} // namespace
} // namespace vorlo::station
