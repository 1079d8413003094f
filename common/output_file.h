#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorlo {

// A file a command writes as its result (a backup, an image, a trace). A
// regular file (or a new one) is written beside the target under a
// temporary name and put in its place only when every byte is known to be
// on disk, so a failed write leaves the target as it was and no half file.
// A device or pipe (/dev/null, /dev/full, a named pipe) is written directly,
// and its write, flush and close are checked all the same. A folder is no
// target.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // not committed: the temporary file goes
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // false with error (the system's words) when nothing could be opened.
    bool Open(const std::string& utf8Path, std::string& error);
    std::FILE* get() const { return file_; }
    // Checks that everything written arrived, then puts the file in place.
    // false with error when anything failed; the target is then as it was.
    bool Commit(std::string& error);
    // Gives up: the temporary file is removed, the target left as it was.
    void Discard();

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temp_; // empty when the target is written directly
};

// Writes bytes as the whole new content of the file at utf8Path through an
// OutputFile. false with error (the system's words) on failure.
bool WriteWholeFile(const std::string& utf8Path, std::string_view bytes, std::string& error);

} // namespace vorlo
