/*
 * Takes an exclusive, non-blocking lock on a file beside the state file, with LockFileEx on
 * Windows and flock elsewhere. Within the process, a map from lock path to holder lets later
 * callers share the first one's lock; between processes the system decides. The lock ends when the
 * last copy of the holder is gone.
 */
#include "sim/state_lock.h"

#include "common/file_path.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vorlo::sim {

namespace {

#ifdef _WIN32
using Handle = HANDLE;
const Handle kNone = INVALID_HANDLE_VALUE;
#else
using Handle = int;
constexpr Handle kNone = -1;
#endif

class Held {
public:
    explicit Held(Handle h) : handle_(h) {}
    ~Held()
    {
#ifdef _WIN32
        ::CloseHandle(handle_); // releases the lock
#else
        ::close(handle_);
#endif
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Handle handle_;
};

std::mutex gLock;
// Weak pointers, so that the map does not itself keep a lock alive.
std::map<std::string, std::weak_ptr<Held>> gHeld; // by lock file, within this process

[[maybe_unused]] std::string SystemMessage(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

} // namespace

std::string StateLockPath(const std::string& statePath) { return statePath + ".lock"; }

StateLock LockStateFile(const std::string& statePath)
{
    StateLock r;
    const std::filesystem::path path = PathFromUtf8(StateLockPath(statePath));
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // Normalized so that spellings such as x/../s.lock and s.lock meet in one entry; a second
    // flock through its own descriptor would be refused even within this process.
    const std::string key = PathToUtf8(ec ? path : absolute.lexically_normal());
    std::lock_guard guard(gLock);
    if (auto held = gHeld[key].lock()) {
        r.outcome = StateLock::Outcome::Taken;
        r.hold = held;
        return r;
    }
#ifdef _WIN32
    // The file is opened shared, so a second process gets as far as LockFileEx and learns there
    // that the lock is held.
    const Handle h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == kNone) {
        r.error = std::system_category().message(static_cast<int>(::GetLastError()));
        return r;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        // Fetched before CloseHandle can change it.
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) r.outcome = StateLock::Outcome::HeldElsewhere;
        else r.error = std::system_category().message(static_cast<int>(error));
        return r;
    }
#else
    // O_CLOEXEC keeps the descriptor out of programs started from this process, which could
    // otherwise hold the lock beyond its end.
    const Handle h = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (h == kNone) {
        r.error = SystemMessage(errno);
        return r;
    }
    if (::flock(h, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may change errno.
        const int error = errno;
        ::close(h);
        if (error == EWOULDBLOCK) r.outcome = StateLock::Outcome::HeldElsewhere;
        else r.error = SystemMessage(error);
        return r;
    }
#endif
    auto held = std::make_shared<Held>(h);
    gHeld[key] = held;
    r.outcome = StateLock::Outcome::Taken;
    r.hold = held;
    return r;
}

} // namespace vorlo::sim
