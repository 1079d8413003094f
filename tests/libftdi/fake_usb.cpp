// Definitions of the libusb and libftdi1 entry points the backend uses, on
// top of the simulated chips of fake_usb.h. Linked instead of the real
// libraries; a call the backend starts to make that is missing here fails the
// link, so the fake cannot silently fall behind.

#include "tests/libftdi/fake_usb.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

// Implements the USB calls against chips held in memory, so that a test can set up a chip's
// behaviour, run the backend and then look at what it did. The libftdi functions reach their chip
// through the libusb handle, which leads to a device and from there to an index into the bus.
// Transfers and unplugging follow the clock given to Reset, which has to be called before each
// scenario. Misuse by the caller is mostly collected as a violation instead of stopping the run.
// Hot-plug data is kept apart under its own lock, because events are delivered on another thread.
struct libusb_context {
    // Cleared by libusb_exit while the object itself stays allocated, so a later use of the
    // context can be noticed and reported.
    bool alive = true;
};

struct libusb_device {
    // Becomes null when the context is closed, even if the device is still referenced.
    libusb_context* ctx = nullptr;
    // Index into the bus's chips. Several device objects can stand for the same chip, since each
    // device list creates new ones.
    int chip = 0;
    int refs = 0;
};

struct libusb_device_handle {
    // Null once the handle is closed, which is how a second close is recognised.
    libusb_device* dev = nullptr;
    bool claimed = false;
    bool autoDetach = false;
    // Set when claiming through this handle took the kernel driver off, so that releasing puts
    // back only what this handle removed.
    bool detachedKernel = false;
};

namespace fakeusb {
namespace {

struct HotplugCallback {
    int handle = 0;
    // A bit mask of the event kinds the callback wants to hear of.
    int events = 0;
    int vid = 0;
    int pid = 0;
    libusb_hotplug_callback_fn fn = nullptr;
    void* user = nullptr;
    libusb_context* ctx = nullptr;
};

// A plug or unplug that a test has announced and that waits for the next event-handling call.
struct PendingEvent {
    int vid = 0;
    int pid = 0;
    libusb_hotplug_event event = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
};

// The backend's event thread meets the test's thread only here.
struct HotplugStore {
    // Guards everything else in this struct; it has to be held for each access.
    std::mutex lock;
    std::condition_variable wake;
    Hotplug state;
    std::vector<HotplugCallback> callbacks;
    std::deque<PendingEvent> pending;
    // Reset leaves this number running, so a callback handle from an earlier test never matches a
    // newer callback.
    int nextHandle = 1;
};

// Owns every object handed out as a raw pointer. Closing or freeing only changes their state; the
// memory lives until Reset, so a late call on a closed object finds valid memory and can be
// reported. The unique_ptrs keep the addresses stable while the vectors grow.
struct Store {
    Bus bus;
    std::vector<std::unique_ptr<libusb_context>> contexts;
    std::vector<std::unique_ptr<libusb_device>> devices;
    std::vector<std::unique_ptr<libusb_device_handle>> handles;
    std::vector<std::unique_ptr<ftdi_context>> ftdis;
    std::vector<std::unique_ptr<libusb_device*[]>> lists;
};

Store& S()
{
    static Store s;
    return s;
}

// Without a clock the time stands at 0.
double Now() { return S().bus.clock != nullptr ? S().bus.clock->NowMs() : 0.0; }

Chip& ChipOf(const libusb_device* dev) { return S().bus.chips.at(static_cast<std::size_t>(dev->chip)); }

// A negative time means the chip stays plugged in. The moment itself counts as gone: with 100, the
// chip is present at 99 and absent at 100.
bool Unplugged(const Chip& c) { return c.unplugAtMs >= 0 && Now() >= c.unplugAtMs; }

void Violation(const std::string& what) { S().bus.violations.push_back(what); }

// libftdi keeps no pointer back to its device; find the chip by handle.
Chip* ChipOfFtdi(ftdi_context* f)
{
    // No open handle means no chip; the callers below turn the null into the error code of their
    // function.
    if (f == nullptr || f->usb_dev == nullptr) return nullptr;
    return &ChipOf(f->usb_dev->dev);
}

} // namespace

Bus& TheBus() { return S().bus; }

HotplugStore& H()
{
    static HotplugStore h;
    return h;
}

// Only queues the event and wakes the waiting thread. The callbacks run later, inside
// libusb_handle_events_timeout_completed.
void PlugEvent(std::uint16_t vid, std::uint16_t pid, bool arrived)
{
    std::lock_guard guard(H().lock);
    H().pending.push_back({vid, pid, arrived ? LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED : LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT});
    H().wake.notify_all();
}

// Returns a copy taken under the lock, so a test can inspect it while the event thread goes on.
// The list of registered ids is built from the current callbacks at each call.
Hotplug HotplugState()
{
    std::lock_guard guard(H().lock);
    Hotplug h = H().state;
    for (const auto& c : H().callbacks) h.registered.emplace_back(c.vid, c.pid);
    return h;
}

void SetHotplugCapable(bool capable)
{
    std::lock_guard guard(H().lock);
    H().state.capable = capable;
}

// Starts a new scenario. Every context, device, handle and list handed out before is destroyed, so
// none may be used afterwards. The clock is kept by address and has to outlive the scenario.
void Reset(vorlo::Clock& clock)
{
    {
        std::lock_guard guard(H().lock);
        H().state = Hotplug{};
        H().callbacks.clear();
        H().pending.clear();
    }
    S() = Store{};
    // Must follow the assignment above, which replaces the bus and with it the clock pointer.
    S().bus.clock = &clock;
}

// Contexts not yet passed to libusb_exit; anything above 0 after the backend has shut down is a
// leaked context.
int LiveContexts()
{
    return static_cast<int>(std::count_if(S().contexts.begin(), S().contexts.end(),
                                          [](const auto& c) { return c->alive; }));
}

} // namespace fakeusb

using fakeusb::H;
using fakeusb::Chip;
using fakeusb::ChipOf;
using fakeusb::ChipOfFtdi;
using fakeusb::S;
using fakeusb::Unplugged;
using fakeusb::Violation;

extern "C" {

// ---- libusb ---------------------------------------------------------------

int LIBUSB_CALL libusb_has_capability(uint32_t capability)
{
    if (capability != LIBUSB_CAP_HAS_HOTPLUG) return 0;
    std::lock_guard guard(H().lock);
    return H().state.capable ? 1 : 0;
}

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context* ctx, int events, int flags, int vid, int pid,
                                                 int devClass, libusb_hotplug_callback_fn fn, void* user,
                                                 libusb_hotplug_callback_handle* handle)
{
    (void)flags;
    (void)devClass;
    std::lock_guard guard(H().lock);
    if (!H().state.capable) return LIBUSB_ERROR_NOT_SUPPORTED;
    H().callbacks.push_back({H().nextHandle++, events, vid, pid, fn, user, ctx});
    if (handle != nullptr) *handle = H().callbacks.back().handle;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*, libusb_hotplug_callback_handle handle)
{
    std::lock_guard guard(H().lock);
    std::erase_if(H().callbacks, [&](const auto& c) { return c.handle == handle; });
    H().wake.notify_all();
}

// Waits for queued events and hands each to the callbacks whose mask and ids match. The wait runs
// in real time, not on the test's clock, because it is another thread that ends it.
int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv, int* completed)
{
    (void)completed;
    std::unique_lock guard(H().lock);
    ++H().state.handlingCalls;
    if (ctx == nullptr || !ctx->alive) H().state.violations.push_back("event handling on a dead context");
    if (H().callbacks.empty()) H().state.violations.push_back("event handling with no callback registered");
    const auto wait = std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
    // The predicate covers an event queued before the wait began: it is delivered at once, and a
    // wake-up without an event does not end the wait early.
    H().wake.wait_for(guard, wait, [] { return !H().pending.empty(); });
    while (!H().pending.empty()) {
        const fakeusb::PendingEvent e = H().pending.front();
        H().pending.pop_front();
        // Iterates over a copy, since the lock is released during each call and the callback may
        // register or deregister meanwhile, which would invalidate iterators into the original.
        const auto callbacks = H().callbacks;
        for (const auto& c : callbacks) {
            if ((c.events & e.event) == 0) continue;
            if (c.vid != LIBUSB_HOTPLUG_MATCH_ANY && c.vid != e.vid) continue;
            if (c.pid != LIBUSB_HOTPLUG_MATCH_ANY && c.pid != e.pid) continue;
            // libusb calls hot-plug callbacks without holding its own locks.
            guard.unlock();
            // The device argument is null, so a callback can rely only on the event kind and its
            // own user data.
            c.fn(c.ctx, nullptr, e.event, c.user);
            guard.lock();
        }
    }
    return 0;
}

// Process-wide, as libusb's own: English until a language it knows is set.
int LIBUSB_CALL libusb_setlocale(const char* locale)
{
    // Only the first two letters count, so "de_DE.UTF-8" selects German. An unknown language is
    // refused and leaves the current one in place.
    if (locale == nullptr || (std::strncmp(locale, "de", 2) != 0 && std::strncmp(locale, "en", 2) != 0))
        return LIBUSB_ERROR_NOT_FOUND;
    S().bus.messageLanguage = std::string(locale, 2);
    return 0;
}

const char* LIBUSB_CALL libusb_strerror(int code)
{
    // Until a language is set the text differs from "de", which gives English.
    const bool german = S().bus.messageLanguage == "de";
    if (code == LIBUSB_ERROR_NO_DEVICE)
        return german ? "Kein passendes Ger\xc3\xa4t gefunden (es k\xc3\xb6nnte entfernt worden sein)"
                      : "No such device (it may have been disconnected)";
    return german ? "Anderer Fehler" : "Other error";
}

int LIBUSB_CALL libusb_init(libusb_context** ctx)
{
    S().contexts.push_back(std::make_unique<libusb_context>());
    *ctx = S().contexts.back().get();
    return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx)
{
    if (ctx == nullptr) return;
    if (!ctx->alive) Violation("libusb_exit twice");
    // The context is only marked, not deleted, so that a second exit is seen as a violation.
    ctx->alive = false;
    // As the real library does: devices still referenced lose their context.
    for (auto& d : S().devices)
        if (d->ctx == ctx) d->ctx = nullptr;
}

// Creates a fresh device object for each chip present, with one reference that belongs to the
// list. A caller that wants to keep a device beyond the list has to take a reference of its own.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* ctx, libusb_device*** list)
{
    if (ctx == nullptr || !ctx->alive) {
        Violation("device list of a dead context");
        return LIBUSB_ERROR_OTHER;
    }
    std::vector<libusb_device*> present;
    for (std::size_t i = 0; i < S().bus.chips.size(); ++i) {
        // Unplugged chips are skipped but the index is not renumbered: with chip 0 gone, the first
        // entry of the list still refers to chip 1.
        if (Unplugged(S().bus.chips[i])) continue;
        auto d = std::make_unique<libusb_device>();
        d->ctx = ctx;
        d->chip = static_cast<int>(i);
        d->refs = 1;
        present.push_back(d.get());
        S().devices.push_back(std::move(d));
    }
    // One more slot for the null that ends the list; libusb_free_device_list walks until it meets
    // it. The returned count leaves it out.
    auto arr = std::make_unique<libusb_device*[]>(present.size() + 1);
    std::copy(present.begin(), present.end(), arr.get());
    arr[present.size()] = nullptr;
    *list = arr.get();
    S().lists.push_back(std::move(arr));
    return static_cast<ssize_t>(present.size());
}

// Only gives back the list's references. With unref 0 they pass to the caller, who then has to
// release each device.
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref)
{
    if (unref != 0)
        for (auto** d = list; *d != nullptr; ++d) libusb_unref_device(*d);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev)
{
    ++dev->refs;
    return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* dev)
{
    // Reaching 0 is the normal end and frees nothing; one more release drops the count to -1 and
    // is reported.
    if (--dev->refs < 0) Violation("device unreferenced once too often");
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc)
{
    const auto& c = ChipOf(dev);
    *desc = libusb_device_descriptor{};
    desc->idVendor = c.vid;
    desc->idProduct = c.pid;
    desc->bcdDevice = c.bcd;
    desc->bNumConfigurations = 1;
    return 0;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* dev) { return ChipOf(dev).bus; }
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) { return ChipOf(dev).address; }

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** handle)
{
    // The real library locks a mutex of the device's context here: with the
    // context gone that is a crash.
    if (dev->ctx == nullptr || !dev->ctx->alive) {
        Violation("libusb_open on a device whose context is gone");
        return LIBUSB_ERROR_OTHER;
    }
    // Noted, but the open goes on, so the test sees both the violation and what the backend does
    // next.
    if (dev->refs <= 0) Violation("libusb_open on an unreferenced device");
    auto& c = ChipOf(dev);
    if (Unplugged(c)) return LIBUSB_ERROR_NO_DEVICE;
    // A test can set any libusb error here; it is passed on unchanged.
    if (c.openError != 0) return c.openError;
    auto h = std::make_unique<libusb_device_handle>();
    h->dev = dev;
    // The handle holds a reference of its own, so the device stays referenced when the list it
    // came from is freed.
    ++dev->refs;
    *handle = h.get();
    S().handles.push_back(std::move(h));
    // opens counts every successful open and never falls; openFiles is the number open now and
    // falls again in libusb_close.
    ++c.opens;
    ++c.openFiles;
    return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* h)
{
    if (h == nullptr || h->dev == nullptr) {
        Violation("libusb_close of a closed handle");
        return;
    }
    // Releasing first frees the chip for other handles and brings back a kernel driver that was
    // detached. It needs h->dev, so it has to come before that is cleared.
    if (h->claimed) libusb_release_interface(h, 0);
    --ChipOf(h->dev).openFiles;
    libusb_unref_device(h->dev);
    h->dev = nullptr;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* h, int)
{
    return ChipOf(h->dev).kernelDriver ? 1 : 0;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* h, int enable)
{
    // Only remembered here; the driver is taken off when the interface is claimed.
    h->autoDetach = enable != 0;
    return 0;
}

// Claiming again through the same handle succeeds without effect, while a claim held by another
// handle or another program gives busy. An active kernel driver also blocks the claim unless this
// handle has auto-detach switched on.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* h, int)
{
    auto& c = ChipOf(h->dev);
    if (Unplugged(c)) return LIBUSB_ERROR_NO_DEVICE;
    if (h->claimed) return 0;
    if (c.claimedElsewhere || c.claimed) return LIBUSB_ERROR_BUSY;
    if (c.kernelDriver) {
        if (!h->autoDetach) return LIBUSB_ERROR_BUSY;
        c.kernelDriver = false;
        h->detachedKernel = true;
    }
    c.claimed = true;
    h->claimed = true;
    return 0;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* h, int)
{
    if (!h->claimed) return LIBUSB_ERROR_NOT_FOUND;
    auto& c = ChipOf(h->dev);
    h->claimed = false;
    c.claimed = false;
    // The driver returns only if this handle detached it. One removed by ftdi_usb_open_dev in its
    // plain detach mode stays away.
    if (h->detachedKernel) {
        c.kernelDriver = true;
        h->detachedKernel = false;
    }
    return 0;
}

// Answers a single request, the two-byte read of one EEPROM word with index as its address.
// Anything else is recorded as a violation.
int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* h, uint8_t type, uint8_t request, uint16_t,
                                        uint16_t index, unsigned char* data, uint16_t length, unsigned int)
{
    auto& c = ChipOf(h->dev);
    if (Unplugged(c)) return LIBUSB_ERROR_NO_DEVICE;
    if (type == 0xC0 && request == 0x90 && length == 2) {
        if (c.eepromFails) return LIBUSB_ERROR_PIPE;
        const auto it = c.eeprom.find(index);
        // A word the test did not set reads as 0xFFFF, as in an erased EEPROM.
        const std::uint16_t w = it == c.eeprom.end() ? 0xFFFF : it->second;
        // Low byte first: the word 0x0403 is returned as 03 04.
        data[0] = static_cast<unsigned char>(w & 0xFF);
        data[1] = static_cast<unsigned char>(w >> 8);
        return 2;
    }
    Violation("unexpected control transfer");
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

// The chip's bulk IN: answered once its latency timer has run out since the
// previous answer, then with what has arrived, in 64-byte packets that each
// start with the modem and line status; a damaged arrival travels in a
// packet of its own with the framing-error bit. Blocks on the virtual clock.
int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* h, unsigned char endpoint, unsigned char* data, int length,
                                     int* transferred, unsigned int timeout)
{
    using namespace fakeusb;
    *transferred = 0;
    auto& c = ChipOf(h->dev);
    if (endpoint != 0x81) {
        Violation("bulk transfer on an unexpected endpoint");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // To libusb a time-out of 0 means waiting without end, which would hang the backend if the
    // chip fell silent.
    if (timeout == 0) Violation("bulk IN without a time-out");
    if (!h->claimed) Violation("bulk IN on an unclaimed interface");
    if (Unplugged(c)) return LIBUSB_ERROR_NO_DEVICE;
    ++c.inTransfers;
    c.inTimeouts.push_back(timeout);
    const double now = Now();
    // With the last answer at 100 and a latency of 16, a request at 105 is answered at 116 and one
    // at 130 at once.
    const double due = std::max(now, c.lastInMs + c.latencyMs);
    const double giveUp = now + timeout;
    // Once the chip has stopped sending, or when the answer is due only after the time-out, the
    // call sleeps through the whole time-out. A request at 105 with a time-out of 5 ends at 110,
    // before the 116 of the example above. An answer due exactly at the time-out is still
    // delivered.
    if ((c.inStopsAtMs >= 0 && due >= c.inStopsAtMs) || due > giveUp) {
        TheBus().clock->SleepUntilMs(giveUp);
        return Unplugged(c) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_TIMEOUT;
    }
    TheBus().clock->SleepUntilMs(due);
    // The chip may have been unplugged while the call slept.
    if (Unplugged(c)) return LIBUSB_ERROR_NO_DEVICE;
    int at = 0;
    auto& a = c.arrivals;
    for (;;) {
        // A packet needs room for at least its two status bytes.
        if (at + 2 > length) break;
        // A damaged arrival is recognised by its exact time, so the test has to enter the same
        // value in both lists.
        const bool damaged = !a.empty() && a.front().first <= Now() &&
                             std::count(c.damagedArrivals.begin(), c.damagedArrivals.end(), a.front().first) > 0;
        data[at] = static_cast<unsigned char>(c.modemStatus & 0xFF);
        data[at + 1] = static_cast<unsigned char>((c.modemStatus >> 8) | (damaged ? 0x08 : 0));
        int n = 0;
        // 62 data bytes at most, after the two status bytes. With 100 bytes waiting and a large
        // enough buffer, the first packet takes 62 and the second 38, so 64 + 40 = 104 bytes are
        // reported.
        const int room = std::min(64, length - at) - 2;
        while (n < room && !a.empty() && a.front().first <= Now()) {
            auto& bytes = a.front().second;
            const int take = std::min<int>(room - n, static_cast<int>(bytes.size()));
            std::copy_n(bytes.begin(), take, data + at + 2 + n);
            bytes.erase(bytes.begin(), bytes.begin() + take);
            n += take;
            if (bytes.empty()) a.erase(a.begin());
            // Ends the packet after the damaged arrival, so that bytes of the next one do not
            // travel under the error bit. The break below does the reverse and stops good bytes in
            // front of a damaged arrival.
            if (damaged) break;
            if (!a.empty() && std::count(c.damagedArrivals.begin(), c.damagedArrivals.end(), a.front().first) > 0) break;
        }
        at += 2 + n;
        // With nothing waiting the answer is just the two status bytes. After exactly 62 data
        // bytes the packet is full, so a packet holding only status follows and ends the transfer.
        if (n + 2 < 64) break; // a short packet ends the transfer
    }
    *transferred = at;
    // The latency period restarts with each answer; a time-out leaves it as it was.
    c.lastInMs = Now();
    return 0;
}

// ---- libftdi1 -------------------------------------------------------------

struct ftdi_context* ftdi_new(void)
{
    auto f = std::make_unique<ftdi_context>();
    // Zeroed first, so each field not set below starts as null or 0, among them usb_dev, which
    // marks the context as not open.
    std::memset(f.get(), 0, sizeof(ftdi_context));
    libusb_init(&f->usb_ctx);
    f->usb_read_timeout = 5000;
    f->usb_write_timeout = 5000;
    f->type = TYPE_BM;
    f->baudrate = -1;
    f->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    // libftdi names the endpoints from the chip's side: out_ep is the one the host reads from, and
    // the only one libusb_bulk_transfer accepts here.
    f->in_ep = 0x02;
    f->out_ep = 0x81;
    S().ftdis.push_back(std::move(f));
    return S().ftdis.back().get();
}

// The device is closed before its context is ended, as libusb requires. Both pointers are cleared,
// so a second call does nothing.
void ftdi_free(struct ftdi_context* f)
{
    if (f == nullptr) return;
    if (f->usb_dev != nullptr) {
        libusb_close(f->usb_dev);
        f->usb_dev = nullptr;
    }
    if (f->usb_ctx != nullptr) {
        libusb_exit(f->usb_ctx);
        f->usb_ctx = nullptr;
    }
}

int ftdi_usb_open_dev(struct ftdi_context* f, struct libusb_device* dev)
{
    // The same steps in the same order as the library: open, detach, claim,
    // reset, chip type, 9600 baud.
    if (libusb_open(dev, &f->usb_dev) < 0) {
        f->error_str = "libusb_open() failed";
        return -4;
    }
    // The reattach mode leaves the detaching to the claim, so the kernel driver comes back on
    // release. The plain detach mode removes it for good. In any other mode an active driver makes
    // the claim below fail.
    if (f->module_detach_mode == AUTO_DETACH_REATACH_SIO_MODULE)
        libusb_set_auto_detach_kernel_driver(f->usb_dev, 1);
    else if (f->module_detach_mode == AUTO_DETACH_SIO_MODULE)
        ChipOf(dev).kernelDriver = false;
    if (libusb_claim_interface(f->usb_dev, 0) < 0) {
        // Closes the handle again and clears it, so a failed open leaves nothing behind and
        // ftdi_free does not close it twice.
        libusb_close(f->usb_dev);
        f->usb_dev = nullptr;
        f->error_str = "unable to claim usb device. Make sure the default FTDI driver is not in use";
        return -5;
    }
    auto& c = ChipOf(dev);
    ++c.resets;
    f->max_packet_size = 64;
    f->type = c.bcd == 0x0600 ? TYPE_R : (c.bcd == 0x1000 ? TYPE_230X : TYPE_BM);
    return ftdi_set_baudrate(f, 9600) < 0 ? -7 : 0;
}

// Closing a context that is not open succeeds. The handle is closed even if the release fails; the
// failure only shows in the return value.
int ftdi_usb_close(struct ftdi_context* f)
{
    if (f->usb_dev == nullptr) return 0;
    int rc = 0;
    if (libusb_release_interface(f->usb_dev, 0) < 0) rc = -1;
    libusb_close(f->usb_dev);
    f->usb_dev = nullptr;
    return rc;
}

int ftdi_set_latency_timer(struct ftdi_context* f, unsigned char latency)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c)) return -3;
    // A chip that ignores the setting still reports success, so only reading the timer back
    // reveals it.
    if (!c->latencySetIgnored) c->latencyMs = latency;
    return 0;
}

int ftdi_get_latency_timer(struct ftdi_context* f, unsigned char* latency)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c) || c->latencyReadFails) return -2;
    *latency = static_cast<unsigned char>(c->latencyMs);
    return 0;
}

int ftdi_set_baudrate(struct ftdi_context* f, int baudrate)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c)) return -2;
    // The library's own rule: in any bit-bang mode the rate is taken times four.
    if (f->bitbang_enabled) baudrate *= 4;
    // Both the chip and the context keep the multiplied rate: 9600 in a bit-bang mode is stored as
    // 38400.
    c->chipBaud = baudrate;
    f->baudrate = baudrate;
    return 0;
}

// The settings are not recorded; the call only tells whether the chip can be reached.
int ftdi_set_line_property(struct ftdi_context* f, enum ftdi_bits_type, enum ftdi_stopbits_type,
                           enum ftdi_parity_type)
{
    Chip* c = ChipOfFtdi(f);
    return c == nullptr || Unplugged(*c) ? -1 : 0;
}

int ftdi_setflowctrl(struct ftdi_context* f, int)
{
    Chip* c = ChipOfFtdi(f);
    return c == nullptr || Unplugged(*c) ? -1 : 0;
}

int ftdi_write_data(struct ftdi_context* f, const unsigned char* buf, int size)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c) || c->writeFails) return -1;
    // The chip takes everything at once, so a write is either complete or fails as a whole.
    c->written.insert(c->written.end(), buf, buf + size);
    return size;
}

// Reads what has arrived by now without waiting, and without latency or status bytes; 0 means
// nothing is there yet. It takes from the same queue as the bulk transfer, so each byte is
// delivered by only one of them. An arrival larger than the buffer stays queued with its remaining
// bytes.
int ftdi_read_data(struct ftdi_context* f, unsigned char* buf, int size)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c)) return -1;
    int n = 0;
    auto& a = c->arrivals;
    while (n < size && !a.empty() && a.front().first <= fakeusb::Now()) {
        auto& bytes = a.front().second;
        const int take = std::min<int>(size - n, static_cast<int>(bytes.size()));
        std::copy_n(bytes.begin(), take, buf + n);
        bytes.erase(bytes.begin(), bytes.begin() + take);
        n += take;
        if (bytes.empty()) a.erase(a.begin());
    }
    return n;
}

// The low byte is masked when the two are joined: a signed char holding 0xB0 would otherwise
// extend its sign and overwrite the high byte with ones.
int ftdi_poll_modem_status(struct ftdi_context* f, unsigned short* status)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c)) return -1;
    // The library assembles the two status bytes from signed chars.
    const char bytes[2] = {static_cast<char>(c->modemStatus & 0xFF), static_cast<char>(c->modemStatus >> 8)};
    *status = static_cast<unsigned short>((bytes[1] << 8) | (bytes[0] & 0xFF));
    return 0;
}

// Records which flush was asked for, so a test can check kind and order. Bytes waiting in the
// arrivals are not dropped.
static int Flush(struct ftdi_context* f, const char* what)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c)) return -1;
    c->flushes.emplace_back(what);
    return 0;
}

int ftdi_tciflush(struct ftdi_context* f) { return Flush(f, "tciflush"); }
int ftdi_tcoflush(struct ftdi_context* f) { return Flush(f, "tcoflush"); }
int ftdi_tcioflush(struct ftdi_context* f) { return Flush(f, "tcioflush"); }

int ftdi_set_bitmode(struct ftdi_context* f, unsigned char bitmask, unsigned char mode)
{
    Chip* c = ChipOfFtdi(f);
    if (c == nullptr || Unplugged(*c)) {
        f->error_str = "unable to configure bitbang mode. Perhaps not a BM/R-type chip?";
        return -1;
    }
    f->bitbang_mode = mode;
    // Every mode except reset counts as bit-bang, CBUS mode included, so a baud rate set while one
    // is active is multiplied by four.
    f->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
    c->bitmode = mode;
    // The low four bits are the output levels: a mask of 0xF3 leaves 3 in the latch. The whole
    // mask is kept in bitmodeMasks for the test.
    c->cbusLatch = bitmask & 0x0F;
    c->bitmodeMasks.push_back(bitmask);
    return 0;
}

const char* ftdi_get_error_string(struct ftdi_context* f) { return f->error_str; }

int ftdi_read_pins(struct ftdi_context* f, unsigned char* pins)
{
    Chip* c = ChipOfFtdi(f);
    // On failure the caller's pins are left untouched.
    if (c == nullptr || Unplugged(*c)) {
        f->error_str = "read pins failed";
        return -1;
    }
    // In CBUS mode the pins read back the latch; otherwise the UART lines idle high.
    *pins = c->bitmode == BITMODE_CBUS ? c->cbusLatch : 0xFF;
    return 0;
}

} // extern "C"
