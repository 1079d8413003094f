/*
 * Takes file names with non-ASCII characters through writing, reading, replacing and listing on
 * the real file system, and checks that the names and contents come back unchanged. The main test
 * follows the order of a careful save: write a new file beside the old one, flush it, close it,
 * then replace the old one.
 */
#include "common/file_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives a marker text instead of an empty string, so it can't be
// mistaken for an empty file.
std::string ReadAll(const fs::path& p)
{
    std::FILE* f = OpenFile(p, "rb");
    if (f == nullptr) return "<cannot open>";
    std::string s;
    char buf[256];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Spaces, umlauts, a euro sign (outside Latin-1) and a character outside
// every Windows ANSI code page: all must reach the file system intact.
TEST(FilePath, utf8NamesOutsideTheAnsiCodePage_roundTripAndReplace)
{
    const std::string dirName = "Vorlo Einstellungen \xC3\x84\xC3\xB6\xC3\x9F \xE2\x82\xAC";
    const std::string fileName = "T\xC3\xBCr 1 \xE2\x9C\x93.ini";
    const fs::path dir = fs::temp_directory_path() / PathFromUtf8(dirName);
    // Remains of an aborted run would make create_directories return false and fail the next line.
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directories(dir));
    const std::string utf8 = PathToUtf8(dir) + "/" + fileName;

    std::FILE* f = OpenFile(utf8, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    EXPECT_EQ(ReadAll(PathFromUtf8(utf8)), "old");
    EXPECT_EQ(PathToUtf8(PathFromUtf8(utf8).filename()), fileName);

    // Create-or-fail never reuses a name that exists.
    EXPECT_EQ(OpenFile(utf8, "wbx"), nullptr);
    // The new file lies in the target's own folder, which keeps the replacement within one file
    // system.
    const fs::path tmp = dir / PathFromUtf8(".neu " + fileName);
    f = OpenFile(tmp, "wbx");
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    EXPECT_TRUE(FlushToDisk(f));
    std::fclose(f);

    std::error_code ec;
    ASSERT_TRUE(AtomicReplace(tmp, PathFromUtf8(utf8), ec)) << ec.message();
    EXPECT_EQ(ReadAll(PathFromUtf8(utf8)), "new\n") << "written in binary: no CR added";
    EXPECT_FALSE(fs::exists(tmp));
    SyncDirectory(dir);

    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(PathToUtf8(e.path().filename()), fileName);
        ++files;
    }
    // Exactly one entry shows that the temporary name is gone and the target wasn't duplicated
    // under a differently encoded name.
    EXPECT_EQ(files, 1);
    fs::remove_all(dir);
}

TEST(FilePath, replaceFromMissingFile_failsWithTheSystemsReason)
{
    const fs::path dir = fs::temp_directory_path();
    std::error_code ec;
    EXPECT_FALSE(AtomicReplace(dir / "vorlo-no-such-file.tmp", dir / "vorlo-target.ini", ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(ec.message().empty());
}

} // namespace
} // namespace vorlo
