/*
 * Saves and loads settings files in a temporary folder made for each test, and compares the bytes
 * on disk with the block and legend that go in and come out. Loading is tested with odd values,
 * junk, repeated keys and files that cannot be read; saving with new, existing, Unicode and locked
 * files. A load that succeeds replaces the whole content, even from junk, while one that fails
 * leaves the caller's content as it was. Two tests at the end work on IniDocument alone, without
 * files.
 */
#include "common/file_path.h"
#include "settings/ini_document.h"
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// Owns the folder: SetUp creates it before each test and TearDown removes it with whatever the
// test left inside.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh folder of our own; portable, as mkdtemp is POSIX-only.
        std::random_device seed;
        // create_directory returns false for a folder that already exists, so the loop ends only
        // with one this test made itself and never shares another's. The limit keeps it from
        // running forever where the temp folder cannot be written.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 100);
            dir_ = fs::temp_directory_path() / ("vorlo-settings-" + std::to_string(seed()));
            std::error_code ec;
            if (fs::create_directory(dir_, ec)) break;
        }
    }
    void TearDown() override
    {
        // The error code overloads do not throw, so a failed cleanup does not fail the test. Owner
        // rights are added first because entries can't be removed from a folder without write
        // permission.
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // The names given here are ASCII. string() yields the narrow native encoding, which on Windows
    // cannot hold every character, so the test with a non-ASCII name builds its path through
    // PathToUtf8.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static void Write(const std::string& path, const std::string& bytes)
    {
        // Binary, so that Windows does not turn \n into \r\n. The temporary stream closes at the
        // end of the statement, so the bytes are in the file before a loader opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, not as an error.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The iterator gives no fixed order, so the result is compared only where a single entry is
    // expected.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

// A block no load would produce, to see that a failed load leaves it alone.
SettingsBlock Marked()
{
    SettingsBlock b;
    b.fill(0x11);
    return b;
}

// The editor state of the all-zero block, as the window would save it.
SettingsFileContent DefaultContent()
{
    // Normalizing is needed because zero is not kept for every setting: Off becomes 2, DynTime and
    // FlashTime 10 and the brightness values 1. Without it, the block read back would not equal
    // the one saved.
    return {NormalizeSettings(SettingsBlock{}), "Standardwerte"};
}

TEST_F(SettingsFile, saveFile_newFile_writesOurKeysInOrder)
{
    const auto r = SaveSettingsFile(Path("new.ini"), DefaultContent());
    ASSERT_TRUE(r.ok) << r.error;
    // A new file gets \r\n line ends, the keys in this order and the legend last.
    EXPECT_EQ(Read(Path("new.ini")),
              "[settings]\r\nVersion=532\r\nOutput=0\r\nOn=0\r\nOff=2\r\nDynTime=10\r\nLED1Logic=0\r\n"
              "LED2Logic=0\r\nLED3Logic=0\r\nVibration=0\r\nLED1Bright=1\r\nLED2Bright=1\r\nLED3Bright=1\r\n"
              "FlashTime=10\r\nLG1=0\r\nLG2=0\r\nReaction=0\r\nLegend=Standardwerte\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"new.ini"}); // no temporary file left

    SettingsFileContent back;
    ASSERT_TRUE(LoadSettingsFile(Path("new.ini"), back).ok);
    EXPECT_EQ(back.block, DefaultContent().block);
    EXPECT_EQ(back.legend, "Standardwerte");
}

// Each case checks one byte of the block, at address; DynTime fills two bytes and so needs two
// cases.
struct LoadCase {
    const char* file;
    int address;
    int expected;
};

// A number is cut to the bytes of its setting: 1500 is 0x05DC, stored as 0x05 and 0xDC, and 258 is
// 0x102, which leaves 2 in a single byte. Negative numbers keep their low bits, so -1 gives 0xFF
// in each byte.
TEST_F(SettingsFile, loadFile_valueForms_keepTheLowBits)
{
    // Text that is not a number as a whole counts as 0; 12abc does not become 12. The same goes
    // for numbers beyond 32 bits: 99999999999 ends in the byte 0xFF, so merely cutting it would
    // give 255 and not 0. 0xFFFFFFFF still fits and gives 255.
    const LoadCase cases[] = {
        {"[settings]\nDynTime=1500\n", addr::DynTimeHigh, 0x05},
        {"[settings]\nDynTime=1500\n", addr::DynTimeLow, 0xDC},
        {"[settings]\nReaction=258\n", addr::Reaction, 2},
        {"[settings]\nOff=0x20\n", addr::Off, 32},
        {"[settings]\nOff=$20\n", addr::Off, 32},
        {"[settings]\nOutput=-1\n", addr::Output, 255},
        {"[settings]\nDynTime=-1\n", addr::DynTimeHigh, 0xFF},
        {"[settings]\nDynTime=-1\n", addr::DynTimeLow, 0xFF},
        {"[SETTINGS]\r\nDYNTIME=1500\r\n", addr::DynTimeLow, 0xDC},
        {"[settings]\nOff = 7 \n", addr::Off, 7},
        {"[settings]\nOff=\"7\"\n", addr::Off, 7},
        {"[settings]\nOff=0xFFFFFFFF\n", addr::Off, 255},
        {"[settings]\nOff=12abc\n", addr::Off, 0},
        {"[settings]\nOff=\n", addr::Off, 0},
        {"[settings]\nOff=0x\n", addr::Off, 0},
        {"[settings]\nOff=1.5\n", addr::Off, 0},
        {"[settings]\nOff=99999999999\n", addr::Off, 0},   // beyond 32 bits: not a number
        {"[settings]\nOff=0x100000000\n", addr::Off, 0},
        {"[settings]\nOff=5\nOff=6\n", addr::Off, 5},       // the first one counts
        {"[settings]\nOn=1\n[settings]\nOff=9\n", addr::Off, 0}, // so does the first section
        {"[other]\nOff=9\n[settings]\nOn=1\n", addr::Off, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.file);
        Write(Path("in.ini"), c.file);
        SettingsFileContent out;
        const auto r = LoadSettingsFile(Path("in.ini"), out);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(out.block[static_cast<size_t>(c.address)], c.expected);
    }
}

TEST_F(SettingsFile, loadFile_withoutSection_loadsZerosAndWarns)
{
    // The explicit length keeps the zero bytes, at which a plain literal would end. "\x7F" stands
    // apart from "ELF" because the hex escape would otherwise take in the E. The last text has a
    // header without its closing bracket, which does not count as a section.
    const std::string junk[] = {"", "Off=9\nLegend=x\n", std::string("\x7F" "ELF\0\0\x01\n[\xFF]=\n", 12),
                                std::string(200000, 'A') + "\n[settings"};
    for (const std::string& bytes : junk) {
        Write(Path("junk.ini"), bytes);
        // Filled beforehand, so that zeros and an empty legend afterwards can only come from the
        // load.
        SettingsFileContent out{Marked(), "alt"};
        const auto r = LoadSettingsFile(Path("junk.ini"), out);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(out.block, SettingsBlock{});
        EXPECT_EQ(out.legend, "");
        EXPECT_NE(r.warning.find(Path("junk.ini")), std::string::npos);
    }
}

// Windows reads the first of two lines with the same key; so does the
// loader, and it says so once per key, naming both lines.
TEST_F(SettingsFile, loadFile_keyTwice_firstCounts_saidOncePerKey)
{
    Write(Path("twice.ini"), "[Other]\r\nOn=1\r\nOn=2\r\n[settings]\r\nOn=20\r\nOff=40\r\n; on=25\r\non=30\r\n"
                             "ON=50\r\nLegend=a\r\nlegend=b\r\n[settings]\r\nOff=90\r\n");
    SettingsFileContent out;
    const auto r = LoadSettingsFile(Path("twice.ini"), out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(out.block[addr::On], 20);
    EXPECT_EQ(out.block[addr::Off], 40);
    EXPECT_EQ(out.legend, "a");
    const std::string file = "Warnung: \"" + Path("twice.ini") + "\", Zeile ";
    EXPECT_EQ(r.warning, file + "8: On steht schon in Zeile 5; es gilt die erste, wie unter Windows\n" + file +
                             "11: Legend steht schon in Zeile 10; es gilt die erste, wie unter Windows");

    // The same key in two different sections is no repetition.
    Write(Path("once.ini"), "[settings]\nOn=20\nOff=40\n[other]\nOn=1\n");
    EXPECT_EQ(LoadSettingsFile(Path("once.ini"), out).warning, "");
}

TEST_F(SettingsFile, loadFile_unreadable_failsNamingTheFileAndKeepsOut)
{
    // The header puts the file 11 bytes over the limit. The rest is one long comment line, so the
    // size is the only reason to refuse it.
    Write(Path("huge.ini"), "[settings]\n" + std::string(kMaxSettingsFileBytes, ';'));
    fs::create_directory(Path("folder.ini"));
    for (const std::string& path : {Path("missing.ini"), Path("huge.ini"), Path("folder.ini")}) {
        SettingsFileContent out{Marked(), "alt"};
        const auto r = LoadSettingsFile(path, out);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
        EXPECT_EQ(out.block, Marked());
        EXPECT_EQ(out.legend, "alt");
    }
}

TEST_F(SettingsFile, saveFile_existingFile_keepsForeignContentAndReplacesOursInPlace)
{
    // Keys are found whatever their case and keep their spelling, while the spaces around the
    // equals sign go. Missing keys are added after the last used line of the section, before its
    // blank line. The Off in [Other], the \n line ends and the missing line end after x=1 stay as
    // they were.
    Write(Path("old.ini"),
          "; written by hand\n"
          "[Other]\n"
          "Off=77\n"
          "\n"
          "[Settings]\n"
          "off = 99\n"
          "Extra=keep me\n"
          "LEGEND=alt\n"
          "\n"
          "[Tail]\n"
          "x=1");
    SettingsFileContent content = DefaultContent();
    content.block[addr::Off] = 120;
    ASSERT_TRUE(SaveSettingsFile(Path("old.ini"), content).ok);
    EXPECT_EQ(Read(Path("old.ini")),
              "; written by hand\n"
              "[Other]\n"
              "Off=77\n"
              "\n"
              "[Settings]\n"
              "off=120\n"
              "Extra=keep me\n"
              "LEGEND=Standardwerte\n"
              "Version=532\nOutput=0\nOn=0\nDynTime=10\nLED1Logic=0\nLED2Logic=0\nLED3Logic=0\n"
              "Vibration=0\nLED1Bright=1\nLED2Bright=1\nLED3Bright=1\nFlashTime=10\nLG1=0\nLG2=0\n"
              "Reaction=0\n"
              "\n"
              "[Tail]\n"
              "x=1");
}

TEST_F(SettingsFile, saveThenLoad_legends_roundTripThroughWindows1252)
{
    // Quotes are added where reading would strip something: outer spaces, or a pair of quotes that
    // belongs to the legend. A line break becomes a space without a warning. The euro sign has a
    // place in Windows-1252, 0x80, but the check mark has none and is written as "?"; a lost
    // character that occurs twice is named once. The last legend ends in half a UTF-8 sequence,
    // which the warning shows as an escape.
    struct {
        std::string legend;     // UTF-8, as the window holds it
        std::string written;    // the value's bytes in the file
        std::string readBack;
        std::string lost; // what the save's warning names; empty: no warning
    } const cases[] = {
        {"Prüfer Größe", "Pr\xFC" "fer Gr\xF6\xDF" "e", "Prüfer Größe", ""},
        {"5 € ✓", "5 \x80 ?", "5 € ?", "✓"},
        {"≥ 5 ✓ Ω ✓", "? 5 ? ? ?", "? 5 ? ? ?", "≥ ✓ Ω"},
        {"  Rand  ", "\"  Rand  \"", "  Rand  ", ""},
        {"\"zitiert\"", "\"\"zitiert\"\"", "\"zitiert\"", ""},
        {"Zeile 1\nZeile 2", "Zeile 1 Zeile 2", "Zeile 1 Zeile 2", ""},
        {"kaputt \xC3", "kaputt ?", "kaputt ?", "\\xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        SettingsFileContent content = DefaultContent();
        content.legend = c.legend;
        const SettingsFileResult saved = SaveSettingsFile(Path("legend.ini"), content);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.warning, c.lost.empty() ? ""
                                                : "Warnung: \"" + Path("legend.ini") +
                                                      "\" ist in Windows-1252 geschrieben, wie das Windows-Programm "
                                                      "sie liest; in der Legende steht \"?\" für " + c.lost);
        const std::string file = Read(Path("legend.ini"));
        // Searched with the line ends on both sides, so that extra bytes before or after the value
        // are noticed.
        EXPECT_NE(file.find("\r\nLegend=" + c.written + "\r\n"), std::string::npos) << file;
        SettingsFileContent back;
        ASSERT_TRUE(LoadSettingsFile(Path("legend.ini"), back).ok);
        EXPECT_EQ(back.legend, c.readBack);
        EXPECT_EQ(back.block, content.block);
        // The next case must start with a new file, since a save into an existing one edits it in
        // place.
        fs::remove(Path("legend.ini"));
    }
}

TEST_F(SettingsFile, loadFile_utf8Legend_readsAsUtf8)
{
    // The file has no byte order mark, so the encoding must be told from the bytes. Read as
    // Windows-1252, each of these letters would turn into two characters.
    Write(Path("utf8.ini"), "[settings]\nLegend=Prüfer Größe\n");
    SettingsFileContent out;
    ASSERT_TRUE(LoadSettingsFile(Path("utf8.ini"), out).ok);
    EXPECT_EQ(out.legend, "Prüfer Größe");
}

TEST_F(SettingsFile, saveFile_unicodeFiles_keepTheirEncoding)
{
    const std::string bom8 = "\xEF\xBB\xBF";
    Write(Path("bom.ini"), bom8 + "[settings]\r\nLegend=Größe\r\n");
    std::string utf16 = "\xFF\xFE";
    // The Windows-1252 bytes for ö and ß equal their Unicode numbers, so a zero after each byte
    // gives UTF-16, low byte first, as the mark FF FE announces.
    for (char c : std::string("[settings]\r\nLegend=Gr\xF6\xDF" "e\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    Write(Path("utf16.ini"), utf16);

    for (const std::string& name : {std::string("bom.ini"), std::string("utf16.ini")}) {
        SCOPED_TRACE(name);
        SettingsFileContent in;
        ASSERT_TRUE(LoadSettingsFile(Path(name), in).ok);
        EXPECT_EQ(in.legend, "Größe");
        // The check mark would be lost in Windows-1252. That it comes back, and without a warning,
        // shows that the save kept the Unicode encoding.
        in.legend = "Größe € ✓";
        const SettingsFileResult saved = SaveSettingsFile(Path(name), in);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.warning, "");
        SettingsFileContent back;
        ASSERT_TRUE(LoadSettingsFile(Path(name), back).ok);
        EXPECT_EQ(back.legend, "Größe € ✓");
    }
    EXPECT_EQ(Read(Path("bom.ini")).substr(0, 3), bom8);
    // The length is given because the literal holds a zero byte. The fourth byte shows that the
    // text after the mark is still two bytes wide.
    EXPECT_EQ(Read(Path("utf16.ini")).substr(0, 4), std::string("\xFF\xFE[\0", 4));
}

TEST_F(SettingsFile, saveFile_cannotWrite_failsNamingTheFileAndChangesNothing)
{
    // The save does not create a missing folder; it fails.
    const std::string missing = Path("no-such-folder/out.ini");
    auto r = SaveSettingsFile(missing, DefaultContent());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(missing), std::string::npos) << r.error;

    const std::string before = "[settings]\nOff=50\n";
    Write(Path("locked.ini"), before);
    // Only the file is made read-only, not its folder. On POSIX a rename could still replace it,
    // as that depends on the folder's rights, so the save has to respect the file's own.
    fs::permissions(Path("locked.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    r = SaveSettingsFile(Path("locked.ini"), DefaultContent());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(Path("locked.ini")), std::string::npos) << r.error;
    EXPECT_EQ(Read(Path("locked.ini")), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"locked.ini"});
}

// File names come as UTF-8; on Windows they must reach the wide-character
// calls intact, spaces and characters outside the ANSI code page included.
TEST_F(SettingsFile, saveReplaceLoad_nameWithSpacesAndNonAscii)
{
    const std::string name = "Kunde M\xC3\xBCller \xE2\x80\x93 T\xC3\xBCr \xE2\x9C\x93.ini";
    const std::string path = PathToUtf8(dir_) + "/" + name;
    SettingsFileContent content = DefaultContent();
    content.legend = "Flur \xC3\xA4";
    ASSERT_TRUE(SaveSettingsFile(path, content).ok);
    // Changed between the two saves, so that the block read back shows which of them is in the
    // file.
    content.block[addr::Off] = 77;
    const auto saved = SaveSettingsFile(path, content); // replaces the file
    ASSERT_TRUE(saved.ok) << saved.error;

    SettingsFileContent back;
    const auto loaded = LoadSettingsFile(path, back);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(back.block, content.block);
    EXPECT_EQ(back.legend, content.legend);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(PathToUtf8(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{name}) << "no temporary file left behind";

    SettingsFileContent untouched{Marked(), "x"};
    const auto missing = LoadSettingsFile(PathToUtf8(dir_) + "/T\xC3\xBCr fehlt.ini", untouched);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("T\xC3\xBCr fehlt.ini"), std::string::npos) << missing.error;
}

TEST(IniDocument, parseThenSerialize_anyBytes_giveTheSameBytesBack)
{
    // Among these are headers without a bracket, a line without a key, lone carriage returns and
    // zero bytes, which need the explicit length. Spaces and line ends must survive as well, even
    // on lines that make no sense as INI.
    const std::string texts[] = {
        "", "\n", "\r\n\r\n", "no newline", "[a]\r\nk=v", "[a\n=x\n]b[\n;c\n#d\n", std::string("\0\r\0\n", 4),
        "\r", "k==v\r\r\n", "[ a ] tail\n  key  =  value  \n",
    };
    for (const std::string& t : texts) EXPECT_EQ(IniDocument::Parse(t).Serialize(), t);
}

TEST(IniDocument, set_missingSectionAfterUnterminatedLine_startsOnANewLine)
{
    // The last line has no end, so it gets one before the blank line and the new header; otherwise
    // the header would be glued to k=v.
    IniDocument doc = IniDocument::Parse("[x]\nk=v");
    doc.Set("settings", "Off", "2");
    EXPECT_EQ(doc.Serialize(), "[x]\nk=v\n\n[settings]\nOff=2\n");
    // Lookup ignores the case of both section and key.
    EXPECT_EQ(doc.Get("SETTINGS", "off"), "2");
}

} // namespace
} // namespace vorlo
