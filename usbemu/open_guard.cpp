// Preloaded into the program under test, before umockdev's own preload
// library: opening a device node listed in VORLO_USBEMU_DENY (colon-separated)
// fails with EACCES, as it does for a user without rights to the adapter.
// File modes cannot show that here: the tests may run as root.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>

// <fcntl.h> is left out on purpose: with _FORTIFY_SOURCE it defines open()
// inline, which this file must define itself.
namespace {
// Written out because <fcntl.h> is not included; these are the values Linux uses on x86-64 and
// most other architectures. They must match the target's own, or mode_arg misjudges whether a mode
// was passed.
constexpr int kCreate = 0100;          // O_CREAT
constexpr int kTmpFile = 020000000;    // __O_TMPFILE

// Returns 1 when path equals one entry of the list, compared as text: nothing is resolved, so
// another spelling of the same node does not match. An unset list denies nothing, and a null path
// is left to the real function to judge.
int denied(const char *path)
{
    const char *list = getenv("VORLO_USBEMU_DENY");
    if (list == nullptr || path == nullptr) return 0;
    const size_t n = strlen(path);
    for (const char *p = list; *p != '\0';) {
        const char *end = strchr(p, ':');
        const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
        // The lengths are compared first so that a mere prefix does not match: an entry ending in
        // 001/002 leaves a path ending in 001/0021 alone.
        if (len == n && strncmp(p, path, n) == 0) return 1;
        if (end == nullptr) break;
        p = end + 1;
    }
    return 0;
}

// Callers pass a mode only when the flags can create a file, and reading an argument that was not
// passed is undefined behaviour. A plain open(path, O_RDWR) therefore yields 0 here, which the
// next function ignores.
mode_t mode_arg(int flags, va_list ap)
{
    return (flags & (kCreate | kTmpFile)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}
} // namespace

// Defines the function under its C name, so that the dynamic linker binds the program's calls to
// it. A denied path fails before the next function is looked up or called, so umockdev never sees
// it. RTLD_NEXT finds the following definition in load order, which keeps umockdev's redirection
// working for permitted paths; looking the name up in the default order would find this function
// again and recurse. The result is kept in a static of its own for each name.
#define GUARD_OPEN(name)                                                   \
    extern "C" int name(const char *path, int flags, ...)                             \
    {                                                                      \
        static int (*next)(const char *, int, ...);                        \
        va_list ap;                                                        \
        va_start(ap, flags);                                               \
        const mode_t mode = mode_arg(flags, ap);                           \
        va_end(ap);                                                        \
        if (denied(path)) {                                                \
            errno = EACCES;                                                \
            return -1;                                                     \
        }                                                                  \
        if (next == nullptr) next = reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, #name)); \
        return next(path, flags, mode);                                    \
    }

// As GUARD_OPEN, with dirfd handed on untouched. The path is not joined to dirfd before the check,
// so an absolute entry matches only an absolute path, for which openat ignores dirfd anyway.
#define GUARD_OPENAT(name)                                                 \
    extern "C" int name(int dirfd, const char *path, int flags, ...)                  \
    {                                                                      \
        static int (*next)(int, const char *, int, ...);                   \
        va_list ap;                                                        \
        va_start(ap, flags);                                               \
        const mode_t mode = mode_arg(flags, ap);                           \
        va_end(ap);                                                        \
        if (denied(path)) {                                                \
            errno = EACCES;                                                \
            return -1;                                                     \
        }                                                                  \
        if (next == nullptr) next = reinterpret_cast<int (*)(int, const char *, int, ...)>(dlsym(RTLD_NEXT, #name)); \
        return next(dirfd, path, flags, mode);                             \
    }

// glibc exports the 64-bit variants as separate symbols, which programs built for large files call
// instead. Each name needs its own definition, or calls through it would miss the check.
GUARD_OPEN(open)
GUARD_OPEN(open64)
GUARD_OPENAT(openat)
GUARD_OPENAT(openat64)

// What _FORTIFY_SOURCE builds (libusb among them) call in place of open().
#define GUARD_OPEN_2(name)                                                                 \
    extern "C" int name(const char *path, int flags)                                       \
    {                                                                                      \
        static int (*next)(const char *, int);                                             \
        if (denied(path)) {                                                                \
            errno = EACCES;                                                                \
            return -1;                                                                     \
        }                                                                                  \
        if (next == nullptr) next = reinterpret_cast<int (*)(const char *, int)>(dlsym(RTLD_NEXT, #name)); \
        return next(path, flags);                                                          \
    }

GUARD_OPEN_2(__open_2)
GUARD_OPEN_2(__open64_2)
