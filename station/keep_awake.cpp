#include "station/keep_awake.h"

#include "common/translate.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#endif

namespace vorlo::station {

namespace {

std::string MaySleep()
{
    return " " + Tr("Der Rechner kann während der Läufe in den Ruhezustand gehen.");
}

} // namespace

#ifdef _WIN32

KeepAwake::KeepAwake(const std::string& /*reason: Windows shows none*/)
{
    // ES_CONTINUOUS keeps the state until it is reset; without it the call
    // only restarts the idle timer once.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {
        active_ = true;
        return;
    }
    problem_ = Format(Tr("Rechner wach halten: SetThreadExecutionState ist fehlgeschlagen (Fehler %lu).").c_str(),
                      static_cast<unsigned long>(GetLastError())) +
               MaySleep();
}

KeepAwake::~KeepAwake()
{
    if (active_) SetThreadExecutionState(ES_CONTINUOUS);
}

#else

namespace {

// The soname of libsystemd0, on every systemd-based distribution. Opened at
// run time so that vorlo starts where it is missing (containers, other init
// systems) and only the PC's sleep is left to chance.
constexpr const char* kLibSystemd = "libsystemd.so.0";

struct SdBus {
    decltype(&::sd_bus_open_system) openSystem;
    decltype(&::sd_bus_set_method_call_timeout) setMethodCallTimeout;
    decltype(&::sd_bus_call_method) callMethod;
    decltype(&::sd_bus_message_read) messageRead;
    decltype(&::sd_bus_message_unref) messageUnref;
    decltype(&::sd_bus_error_free) errorFree;
    decltype(&::sd_bus_flush_close_unref) flushCloseUnref;
};

struct Loaded {
    SdBus api{};
    std::string problem;
    bool ok = false;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& slot, std::string& problem)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (slot == nullptr && problem.empty())
        problem = Format(Tr("Rechner wach halten: %s fehlt die Funktion %s.").c_str(), kLibSystemd, name) + MaySleep();
    return slot != nullptr;
}

Loaded Load()
{
    Loaded l;
    void* handle = dlopen(kLibSystemd, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        l.problem = Format(Tr("Rechner wach halten: %s ist nicht zu laden (%s).").c_str(), kLibSystemd,
                           why != nullptr ? why : "dlopen") +
                    MaySleep();
        return l;
    }
    // Never closed: sd-bus keeps per-thread default buses that would
    // outlive the library.
    SdBus& a = l.api;
    bool ok = true;
    ok &= Resolve(handle, "sd_bus_open_system", a.openSystem, l.problem);
    ok &= Resolve(handle, "sd_bus_set_method_call_timeout", a.setMethodCallTimeout, l.problem);
    ok &= Resolve(handle, "sd_bus_call_method", a.callMethod, l.problem);
    ok &= Resolve(handle, "sd_bus_message_read", a.messageRead, l.problem);
    ok &= Resolve(handle, "sd_bus_message_unref", a.messageUnref, l.problem);
    ok &= Resolve(handle, "sd_bus_error_free", a.errorFree, l.problem);
    ok &= Resolve(handle, "sd_bus_flush_close_unref", a.flushCloseUnref, l.problem);
    l.ok = ok;
    return l;
}

const SdBus* OpenSdBus(std::string& problem)
{
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        problem = loaded.problem;
        return nullptr;
    }
    return &loaded.api;
}

// A logind that does not answer must not hold up the start of a station for
// sd-bus's default of 25 seconds.
constexpr std::uint64_t kInhibitTimeoutUs = 5'000'000;

} // namespace

KeepAwake::KeepAwake(const std::string& reason)
{
    const SdBus* sd = OpenSdBus(problem_);
    if (sd == nullptr) return;

    sd_bus* bus = nullptr;
    // Honours DBUS_SYSTEM_BUS_ADDRESS, like every D-Bus client.
    int r = sd->openSystem(&bus);
    if (r < 0) {
        problem_ = Format(Tr("Rechner wach halten: der Systembus (D-Bus) ist nicht erreichbar (%s).").c_str(),
                          std::strerror(-r)) +
                   MaySleep();
        return;
    }
    sd->setMethodCallTimeout(bus, kInhibitTimeoutUs);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // "block" rather than "delay": a delay lock only postpones the sleep by
    // logind's InhibitDelayMaxSec, far shorter than a run.
    r = sd->callMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "Inhibit", &error, &reply, "ssss", "sleep:idle", "vorlo", reason.c_str(), "block");
    if (r < 0) {
        problem_ = Format(Tr("Rechner wach halten: logind hat die Sperre sleep:idle abgelehnt (%s: %s).").c_str(),
                          error.name != nullptr ? error.name : "-",
                          error.message != nullptr ? error.message : std::strerror(-r)) +
                   MaySleep();
    } else {
        int fd = -1;
        r = sd->messageRead(reply, "h", &fd);
        // The descriptor belongs to the reply and closes with it: keep a copy.
        const int own = r > 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
        if (own >= 0) {
            fd_ = own;
            active_ = true;
        } else {
            const int why = r < 0 ? -r : (r == 0 ? EBADMSG : errno);
            problem_ = Format(Tr("Rechner wach halten: die Antwort von logind auf Inhibit bringt keinen "
                                 "brauchbaren Dateideskriptor (%s).").c_str(),
                              std::strerror(why)) +
                       MaySleep();
        }
    }
    sd->messageUnref(reply);
    sd->errorFree(&error);
    sd->flushCloseUnref(bus);
}

KeepAwake::~KeepAwake()
{
    if (fd_ >= 0) close(fd_);
}

#endif

} // namespace vorlo::station
