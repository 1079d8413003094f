#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vorlo {

// File names travel through the tool as UTF-8 text (command line, settings,
// log lines). These turn them into paths the system understands: on Windows
// a narrow path would go through the ANSI code page and lose every character
// outside it, so the wide-character calls are used there.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// fopen with a UTF-8 file name.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Pushes what was written to f down to the disk (before a replacing rename).
bool FlushToDisk(std::FILE* f);

// Puts from in place of to in one step, replacing an existing to; a reader
// sees either the old or the new file, never a mix.
bool AtomicReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Makes a completed rename in dir durable where the system needs that asked
// for separately; failures are ignored (nothing is lost that a power cut
// right after a successful save would not lose).
void SyncDirectory(const std::filesystem::path& dir);

} // namespace vorlo
