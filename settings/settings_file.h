#pragma once

#include "settings/settings_block.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

constexpr int kSettingsFileVersion = 532;

struct SettingsFileContent {
    SettingsBlock block{};
    std::string legend; // UTF-8
};

struct SettingsFileResult {
    bool ok = false;
    std::string error; // names the file and what went wrong
    // The file could not be opened or read at all (rather than being too
    // large or no file of this kind).
    bool unreadable = false;
    // Set by a load that succeeded but found no section "settings" (binary
    // junk, some other INI file): the zeros are loaded all the same, and a
    // front end may tell the user why everything reads 0. Also a key that
    // stands twice (a line each), and by a save a legend the file could not
    // hold as it was given.
    std::string warning;
};

// Settings files are a few hundred bytes; anything above this is refused
// rather than read into memory (the Windows profile functions never
// handled files of this size either).
constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

// Reads section "settings" of an INI file; missing keys read 0, a missing
// section gives sixteen zero bytes and an empty legend. Integer keys keep
// their low 8 bits (DynTime its low 16). out is left alone on failure.
SettingsFileResult LoadSettingsFile(const std::string& path, SettingsFileContent& out);

// The file's bytes, at most kMaxSettingsFileBytes of them; larger files and
// things that are no file are refused.
SettingsFileResult ReadSettingsFileBytes(const std::string& path, std::string& bytes);

// Writes the 17 keys into section "settings", keeping every other section and
// key of an existing file; written through a temporary file and a rename,
// so a failed save leaves the old file as it was. A file without any write
// permission bit is refused like a read-only file on Windows.
SettingsFileResult SaveSettingsFile(const std::string& path, const SettingsFileContent& content);

// The same on bytes in memory; the file functions are built on these.
struct SettingsTextRead {
    SettingsFileContent content;
    bool sectionFound = false;
    // Keys of [settings] that stand twice: the first line counts, as on
    // Windows; one warning each, naming the key and both lines.
    std::vector<std::string> RepeatedKeyWarnings(const std::string& path) const;
    struct Repeat {
        std::string key;
        int firstLine = 0;
        int repeatLine = 0;
    };
    std::vector<Repeat> repeats;
};
// Never fails: bytes that are no INI file at all read like a file without
// the section. Understands the Windows tool's 8-bit files, UTF-8 (with or
// without BOM) and UTF-16LE with BOM.
SettingsTextRead ReadSettingsText(std::string_view fileBytes);
// existingFileBytes with our 17 keys set (empty for a new file), in the
// existing file's encoding and line breaks.
std::string WriteSettingsText(std::string_view existingFileBytes, const SettingsFileContent& content);

} // namespace vorlo
