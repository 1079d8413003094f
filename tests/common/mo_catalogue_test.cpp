/*
 * Checks a reader of gettext .mo catalogues in two ways: on files built in memory and on the
 * catalogues in the build folder. MakeMo turns id/text pairs into bytes, which go to Parse whole,
 * cut short or with one byte changed. The catalogues on disk go through Load, and their texts are
 * compared with what Tr returns. SetupTranslation sets the language Tr uses from then on, so a
 * test that calls Tr has to choose its language first.
 */
#include "common/mo_catalogue.h"
#include "common/translate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <libintl.h>
#endif

namespace vorlo {
namespace {

// A .mo file as msgfmt lays it out: header, the two string tables, strings.
std::string MakeMo(const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false)
{
    std::string out;
    // Splits the value by shifts, so the result does not depend on the machine's own byte order.
    // The first byte of 0x950412de is 0xDE in little-endian order (shift 0) and 0x95 in big-endian
    // order (shift 24).
    auto word = [&](std::uint32_t w) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((w >> shift) & 0xFF);
        }
    };
    const auto n = static_cast<std::uint32_t>(entries.size());
    // The header is seven words, 28 bytes, and a table row is two words, length and offset. For
    // the six entries of kEntries the translations start at 28 + 48 = 76 and the strings at 124.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * n;
    std::uint32_t strings = translations + 8 * n;
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(strings);
    std::string pool;
    std::vector<std::uint32_t> idAt, textAt;
    // Offsets count from the start of the file, hence the added base. All ids come before all
    // texts, so the file's last byte is the NUL of the last text; two of the malformed rows rely
    // on that.
    for (const auto& e : entries) {
        idAt.push_back(strings + static_cast<std::uint32_t>(pool.size()));
        pool += e.first + '\0';
    }
    for (const auto& e : entries) {
        textAt.push_back(strings + static_cast<std::uint32_t>(pool.size()));
        pool += e.second + '\0';
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        // The length leaves out the closing NUL but counts one inside the string, so
        // "Datei\0Dateien" is stored as 13.
        word(static_cast<std::uint32_t>(entries[i].first.size()));
        word(idAt[i]);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        word(static_cast<std::uint32_t>(entries[i].second.size()));
        word(textAt[i]);
    }
    return out + pool;
}

// Goes up two levels from the running executable, so the tests do not depend on the working
// directory.
std::filesystem::path BuildDir()
{
#ifdef _WIN32
    wchar_t buf[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::filesystem::path(std::wstring(buf, n)).parent_path().parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
#endif
}

std::filesystem::path Catalogue(const char* lang)
{
    return BuildDir() / "share" / "locale" / lang / "LC_MESSAGES" / "vorlo.mo";
}

// The plural entry gives its lengths explicitly, because a std::string made from a bare literal
// would end at the first NUL.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"%d Ports gefunden:", "%d port(s) found:"},
    {"Übertragen", "Send"},
    {"leer", ""},
    {std::string("Datei\0Dateien", 13), std::string("file\0files", 10)},
    {std::string("ctx\x04Text"), "context text"},
};

TEST(MoCatalogue, bothByteOrders_findTranslatedSingularTexts)
{
    for (bool bigEndian : {false, true}) {
        MoCatalogue mo;
        ASSERT_TRUE(mo.Parse(MakeMo(kEntries, bigEndian)));
        ASSERT_NE(mo.Find("%d Ports gefunden:"), nullptr);
        EXPECT_EQ(*mo.Find("%d Ports gefunden:"), "%d port(s) found:");
        EXPECT_EQ(*mo.Find("Übertragen"), "Send");
        // A plural entry is found by its singular id and yields the part of the text before the
        // NUL.
        EXPECT_EQ(*mo.Find("Datei"), "file");
        EXPECT_EQ(mo.Find("leer"), nullptr) << "untranslated entries stay German";
        EXPECT_EQ(mo.Find(""), nullptr) << "the header is no message";
        // This id exists only with a context in front ("ctx", byte 4, "Text"), so the bare text
        // must not match it.
        EXPECT_EQ(mo.Find("Text"), nullptr);
        EXPECT_EQ(mo.Find("Unbekannt"), nullptr);
    }
}

TEST(MoCatalogue, malformedFiles_refusedWhole)
{
    const std::string good = MakeMo(kEntries);
    // The positions fit the little-endian layout of good: byte 8 is the low byte of the entry
    // count, so 0x7F makes 6 entries into 127, whose rows alone need 1016 bytes per table.
    auto patched = [&](size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    const std::string rows[] = {
        "",
        good.substr(0, 20),                 // header cut short
        good.substr(0, good.size() - 3),    // last string cut short, no NUL
        patched(0, 0x00),                   // wrong magic number
        patched(8, 0x7F),                   // more entries than the file could hold
        patched(28 + 7, 0x7F),              // first id points outside the file
        patched(good.size() - 1, 'x'),      // last translation lacks its NUL
        patched(6, 0x02),                   // major revision 2
    };
    for (const auto& bytes : rows) {
        MoCatalogue mo;
        EXPECT_FALSE(mo.Parse(bytes));
        EXPECT_EQ(mo.size(), 0u);
    }
}

// The reader and glibc must read the shipped catalogues alike: every text
// our reader finds, gettext translates the same way.
TEST(MoCatalogue, shippedCatalogues_readAsGettextReadsThem)
{
    MoCatalogue en;
    ASSERT_TRUE(en.Load(Catalogue("en"))) << Catalogue("en");
    EXPECT_GT(en.size(), 100u);
    ASSERT_NE(en.Find("%d Ports gefunden:"), nullptr);
    EXPECT_EQ(*en.Find("%d Ports gefunden:"), "%d port(s) found:");
    MoCatalogue de;
    ASSERT_TRUE(de.Load(Catalogue("de")));
    ASSERT_NE(de.Find("Übertragen"), nullptr);
    EXPECT_EQ(*de.Find("Übertragen"), "Übertragen");

#ifndef _WIN32
    SetupTranslation(nullptr, "en");
    for (const auto& [id, text] : en.Messages()) EXPECT_EQ(Tr(id.c_str()), text) << id;
    // Puts German back, so that English does not stay set for whatever runs next in this process.
    SetupTranslation(nullptr, "de");
#endif
}

TEST(Translate, languageSwitch_englishThenGermanAgain)
{
    SetupTranslation(nullptr, "en");
    EXPECT_EQ(Tr("%d Ports gefunden:"), "%d port(s) found:");
    SetupTranslation(nullptr, "de");
    EXPECT_EQ(Tr("%d Ports gefunden:"), "%d Ports gefunden:");
    SetupTranslation(nullptr, "xx"); // no such catalogue: the German ids
    EXPECT_EQ(Tr("%d Ports gefunden:"), "%d Ports gefunden:");
}

TEST(MoCatalogue, missingFile_emptyCatalogue)
{
    MoCatalogue mo;
    EXPECT_FALSE(mo.Load(BuildDir() / "no-such.mo"));
    EXPECT_EQ(mo.size(), 0u);
}

} // namespace
} // namespace vorlo
