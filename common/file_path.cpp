/*
 * Wraps the file calls that differ between Windows and POSIX. For a safe replacement the order
 * matters: write through OpenFile, FlushToDisk, close, AtomicReplace, then SyncDirectory on the
 * target's folder.
 */
#include "common/file_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace vorlo {

namespace fs = std::filesystem;

fs::path PathFromUtf8(const std::string& utf8)
{
    // The char8_t string marks the bytes as UTF-8, so the path does not decode them by the
    // system's narrow encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const fs::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::FILE* OpenFile(const fs::path& path, const char* mode)
{
#ifdef _WIN32
    std::string m(mode);
    if (const auto x = m.find('x'); x != std::string::npos) {
        // The C runtime MinGW links knows no "x": create-or-fail by hand.
        m.erase(x, 1);
        // For example "wbx" becomes "wb" here, opened with _O_CREAT, _O_EXCL, _O_BINARY and
        // _O_WRONLY.
        int flags = _O_CREAT | _O_EXCL | (m.find('b') != std::string::npos ? _O_BINARY : _O_TEXT);
        flags |= m.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY;
        const int fd = ::_wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
        // errno still holds the reason; OutputFile::Open tries another name only on EEXIST.
        if (fd < 0) return nullptr;
        std::FILE* f = ::_fdopen(fd, m.c_str());
        // A successful _fdopen hands fd to the stream; after a failure it must be closed here.
        if (f == nullptr) ::_close(fd);
        return f;
    }
    const std::wstring wmode(m.begin(), m.end());
    return ::_wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::FILE* OpenFile(const std::string& utf8Path, const char* mode)
{
    return OpenFile(PathFromUtf8(utf8Path), mode);
}

bool FlushToDisk(std::FILE* f)
{
    // The stdio buffer must reach the system first, since the sync below covers only what the
    // system already has.
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return ::_commit(::_fileno(f)) == 0;
#else
    return ::fsync(::fileno(f)) == 0;
#endif
}

bool AtomicReplace(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    ec.clear();
#ifdef _WIN32
    // MoveFileEx replaces in one step on the same volume; write-through so
    // the new name is on disk when the call returns.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    return false;
#else
    // Fails through ec when from and to lie on different file systems, so the temporary file
    // belongs in the target's folder.
    fs::rename(from, to, ec);
    return !ec;
#endif
}

void SyncDirectory(const fs::path& dir)
{
#ifdef _WIN32
    (void)dir; // MOVEFILE_WRITE_THROUGH already covers the rename
#else
    // An empty dir cannot be opened and would skip the sync, which is why OutputFile::Commit
    // passes "." for a bare file name.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
#endif
}

} // namespace vorlo
