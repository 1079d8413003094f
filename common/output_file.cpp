#include "common/output_file.h"

#include "common/file_path.h"

#include <cerrno>
#include <random>
#include <system_error>

namespace vorlo {

namespace fs = std::filesystem;

namespace {

std::string SystemMessage(int error) { return std::error_code(error, std::generic_category()).message(); }

// Once a write has failed the stream may have dropped the bytes and forgotten
// why; one more byte asks the system again. The file is given up anyway.
int ReasonOfEarlierFailure(std::FILE* f)
{
    std::clearerr(f);
    errno = 0;
    if (std::fputc('\n', f) == EOF || std::fflush(f) != 0) return errno != 0 ? errno : EIO;
    return EIO;
}

} // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& utf8Path, std::string& error)
{
    Discard();
    target_ = PathFromUtf8(utf8Path);
    if (target_.filename().empty()) {
        error = SystemMessage(utf8Path.empty() ? ENOENT : EISDIR);
        return false;
    }
    std::error_code ec;
    // Through a symbolic link the file it points to is replaced, not the link.
    if (fs::is_symlink(fs::symlink_status(target_, ec))) {
        const fs::path resolved = fs::canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    const fs::file_status st = fs::status(target_, ec);
    if (!ec && fs::is_directory(st)) {
        error = SystemMessage(EISDIR);
        return false;
    }
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        // A device or a pipe cannot be renamed over; it gets the bytes itself.
        file_ = OpenFile(target_, "wb");
        if (file_ == nullptr) error = SystemMessage(errno);
        return file_ != nullptr;
    }
    std::random_device seed;
    std::mt19937 gen(seed());
    const fs::path dir = target_.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Built from path pieces: the file name may hold any character.
        fs::path name(".");
        name += target_.filename();
        name += '.';
        name += std::to_string(gen() % 1000000);
        name += ".tmp";
        temp_ = dir / name;
        // "x": never reuse or follow whatever already has that name.
        file_ = OpenFile(temp_, "wbx");
        if (file_ != nullptr) return true;
        if (errno != EEXIST) break;
    }
    error = SystemMessage(errno);
    temp_.clear();
    return false;
}

bool OutputFile::Commit(std::string& error)
{
    if (file_ == nullptr) {
        error = SystemMessage(EBADF);
        return false;
    }
    int reason = 0;
    if (std::ferror(file_) != 0) reason = ReasonOfEarlierFailure(file_);
    errno = 0;
    if (reason == 0 && std::fflush(file_) != 0) reason = errno != 0 ? errno : EIO;
    // On disk before the rename, or a crash could leave an empty file under
    // the old name. A device has nothing to sync.
    if (reason == 0 && !temp_.empty() && !FlushToDisk(file_)) reason = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(file_) != 0 && reason == 0) reason = errno != 0 ? errno : EIO;
    file_ = nullptr;
    if (reason != 0) {
        error = SystemMessage(reason);
        Discard();
        return false;
    }
    if (temp_.empty()) return true;
    std::error_code ec;
    // A replaced file keeps its permissions.
    if (const fs::file_status st = fs::status(target_, ec); !ec && fs::exists(st))
        fs::permissions(temp_, st.permissions(), ec);
    if (!AtomicReplace(temp_, target_, ec)) {
        error = ec.message();
        Discard();
        return false;
    }
    temp_.clear();
    SyncDirectory(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
    return true;
}

void OutputFile::Discard()
{
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) {
        std::error_code ignored;
        fs::remove(temp_, ignored);
        temp_.clear();
    }
}

bool WriteWholeFile(const std::string& utf8Path, std::string_view bytes, std::string& error)
{
    OutputFile file;
    if (!file.Open(utf8Path, error)) return false;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return file.Commit(error);
}

} // namespace vorlo
