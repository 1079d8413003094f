/*
 * Runs FTDI adapters through ftd2xx.dll, which is loaded at run time. Load finds the DLL and its
 * functions and is the way to get a driver; Open then makes a Port for an adapter and hands out a
 * handle, which the other calls look up in open_, answering INVALID_HANDLE when it is unknown.
 * Most calls pass straight on to the DLL, but Read discards data received with line errors, and
 * the bit-mode calls remember the CBUS levels. Those levels are kept by location beyond Close, and
 * mutex_ guards them together with the flag for the latency note.
 */
#include "link/d2xx_driver.h"

#include "common/translate.h"
#include "link/adapters.h"
#include "link/cbus_functions.h"
#include "link/latency_timer.h"
#include "link/d2xx_api.h"
#include "link/line_status.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace vorlo {

// One pointer per DLL function, made from the lists in d2xx_api.h, so a function added there gets
// its pointer and its lookup in Load without further code.
struct D2xxDriver::Api {
    HMODULE dll = nullptr;
#define VORLO_D2XX_POINTER(name, args) d2xx::name##_t* name = nullptr;
    VORLO_D2XX_CALLS(VORLO_D2XX_POINTER)
    VORLO_D2XX_OPTIONAL_CALLS(VORLO_D2XX_POINTER)
#undef VORLO_D2XX_POINTER

    ~Api()
    {
        // Also runs when Load gives up halfway. No function pointer may be called after this, so
        // the driver must close its ports first.
        if (dll != nullptr) ::FreeLibrary(dll);
    }
};

// What is remembered for one open link; the handle table owns it from Open until Close.
struct D2xxDriver::Port {
    d2xx::Handle native = nullptr;
    std::uint32_t chipType = ft::DEVICE_UNKNOWN;
    std::uint32_t location = 0; // the driver's location id, for remembering the line levels
    // Set by SetBitMode; tells GetBitMode whether the pins read back are CBUS levels at all.
    bool cbusMode = false;
    bool cbusChecked = false;
    // Low nibble of the last mask set, one bit each for CBUS0 to CBUS3.
    std::uint8_t lastLevels = 0;
    // Read needs it to know how long to go on discarding after a line error.
    std::uint32_t readTimeoutMs = 0; // as last set; 0 until then
};

namespace {
// Where users get the DLL: the vendor's driver package installs it into the
// system folder (Windows Update does the same when an adapter is plugged in).
constexpr const char* kDriverSource = "https://ftdichip.com/drivers/d2xx-drivers/";
constexpr d2xx::Uchar kLatencyMs = kLatencyTimerMs;
// Longest pause between two looks at the receive queue while Read discards bytes.
constexpr int kDrainPollMs = 10;

// Null when the DLL does not export the name. Load refuses a DLL that lacks a required function;
// an optional one stays null and must be tested before each call.
template <typename Fn>
Fn* Resolve(HMODULE dll, const char* name)
{
    // The usual cast of a FARPROC to the real function type.
    return reinterpret_cast<Fn*>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
}

// A missing DLL gets its own text because installing the driver package cures it. Other errors
// keep their Windows number, for instance 193 for a DLL of the wrong bitness.
std::string LoadFailure(DWORD error)
{
    if (error == ERROR_MOD_NOT_FOUND)
        return Format(Tr("ftd2xx.dll nicht gefunden: sie kommt mit dem D2XX-Treiberpaket von FTDI (%s), "
                         "das den Adapter unter Windows betreibt; bitte installieren").c_str(),
                      kDriverSource);
    return Format(Tr("ftd2xx.dll ließ sich nicht laden (Windows-Fehler %lu); das D2XX-Treiberpaket von FTDI "
                     "(%s) neu installieren").c_str(),
                  static_cast<unsigned long>(error), kDriverSource);
}

std::string MissingCall(const char* name)
{
    return Format(Tr("ftd2xx.dll enthält die Funktion %s nicht; das D2XX-Treiberpaket von FTDI (%s) ist zu alt "
                     "oder beschädigt, bitte neu installieren").c_str(),
                  name, kDriverSource);
}
} // namespace

// Returns null with the reason in error, or a driver with error empty. All required functions are
// looked up here, so the other methods call them without testing for null.
std::unique_ptr<D2xxDriver> D2xxDriver::Load(std::string& error, std::function<void(const std::string&)> diagnostics,
                                             const std::wstring& dll)
{
    error.clear();
    auto api = std::make_unique<Api>();
    // Only the program's folder and the system folders: a DLL planted in the
    // current directory is never picked up.
    DWORD flags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // Given with a path, the DLL may also find its own dependencies in its folder. Windows wants a
    // fully qualified path with this flag.
    if (dll.find_first_of(L"\\/") != std::wstring::npos) flags |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    api->dll = ::LoadLibraryExW(dll.c_str(), nullptr, flags);
    if (api->dll == nullptr) {
        // Fetched at once, before another Windows call can replace the error code.
        error = LoadFailure(::GetLastError());
        return nullptr;
    }
// The return leaves Load itself, and api then unloads the DLL on its way out.
#define VORLO_D2XX_RESOLVE(name, args)                     \
    api->name = Resolve<d2xx::name##_t>(api->dll, #name); \
    if (api->name == nullptr) {                           \
        error = MissingCall(#name);                       \
        return nullptr;                                   \
    }
    VORLO_D2XX_CALLS(VORLO_D2XX_RESOLVE)
#undef VORLO_D2XX_RESOLVE
#define VORLO_D2XX_RESOLVE_OPTIONAL(name, args) api->name = Resolve<d2xx::name##_t>(api->dll, #name);
    VORLO_D2XX_OPTIONAL_CALLS(VORLO_D2XX_RESOLVE_OPTIONAL)
#undef VORLO_D2XX_RESOLVE_OPTIONAL
    return std::unique_ptr<D2xxDriver>(new D2xxDriver(std::move(api), std::move(diagnostics)));
}

D2xxDriver::D2xxDriver(std::unique_ptr<Api> api, std::function<void(const std::string&)> diagnostics)
    : api_(std::move(api)), diagnostics_(std::move(diagnostics))
{
}

D2xxDriver::~D2xxDriver()
{
    // Runs before the members are destroyed, so the DLL is still loaded while FT_Close is called
    // for the links left open.
    for (auto& p : open_.RemoveAll()) api_->FT_Close(p->native);
}

void D2xxDriver::Say(const std::string& line)
{
    // The diagnostics callback is optional; without one the notes are dropped.
    if (diagnostics_) diagnostics_(line);
}

// The driver numbers its devices by the list built here, so this comes before GetDeviceInfoDetail,
// and an index holds only until the list is built anew.
FtStatus D2xxDriver::CreateDeviceInfoList(std::uint32_t& count)
{
    d2xx::Dword n = 0;
    const d2xx::Status s = api_->FT_CreateDeviceInfoList(&n);
    count = s == ft::OK ? static_cast<std::uint32_t>(n) : 0;
    return static_cast<FtStatus>(s);
}

// On failure type keeps what the caller put in.
FtStatus D2xxDriver::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type)
{
    d2xx::Dword flags = 0, chip = 0, id = 0, loc = 0;
    // The DLL writes both texts without being told a size, so the buffers must have the lengths
    // the interface prescribes, even though the texts are not used.
    char serial[d2xx::kSerialNumberBytes] = {};
    char description[d2xx::kDescriptionBytes] = {};
    d2xx::Handle h = nullptr;
    const d2xx::Status s =
        api_->FT_GetDeviceInfoDetail(index, &flags, &chip, &id, &loc, serial, description, &h);
    if (s == ft::OK) type = static_cast<std::uint32_t>(chip);
    return static_cast<FtStatus>(s);
}

// On failure handle is 0 and nothing is left open. The chip type and location are noted first, as
// the later CBUS check and the remembered levels need them.
FtStatus D2xxDriver::Open(std::uint32_t index, FtHandle& handle)
{
    handle = 0;
    auto port = std::make_unique<Port>();
    {
        d2xx::Dword flags = 0, chip = 0, id = 0, loc = 0;
        char serial[d2xx::kSerialNumberBytes] = {};
        char description[d2xx::kDescriptionBytes] = {};
        d2xx::Handle h = nullptr;
        // A failure here does not stop the open: the chip type stays unknown, and
        // CheckCbusFunctions then has no EEPROM word to look at.
        if (api_->FT_GetDeviceInfoDetail(index, &flags, &chip, &id, &loc, serial, description, &h) == ft::OK) {
            port->chipType = static_cast<std::uint32_t>(chip);
            port->location = static_cast<std::uint32_t>(loc);
        }
    }
    const d2xx::Status s = api_->FT_Open(static_cast<int>(index), &port->native);
    // A driver that reports success without a handle is treated as a failed open.
    if (s != ft::OK || port->native == nullptr) return s != ft::OK ? static_cast<FtStatus>(s) : ft::DEVICE_NOT_OPENED;
    CheckLatencyTimer(*port);

    {
        std::lock_guard lock(mutex_);
        // Lets a new link carry on from the levels the last one left. With CBUS2 high (levels
        // 0x04), raising CBUS3 by selector 0x88 gives mask 0xFC and the supply stays on; starting
        // from 0 it would give 0xF8 and cut it.
        if (const auto known = cbusLevels_.find(port->location); known != cbusLevels_.end())
            port->lastLevels = known->second;
    }
    handle = open_.Add(std::move(port));
    return ft::OK;
}

// Sets the timer and reads it back, since only the value read shows what the chip uses. A timer
// that cannot be set or confirmed does not fail the open; it leads to one note per driver object,
// not one per adapter.
void D2xxDriver::CheckLatencyTimer(Port& p)
{
    // Both timer functions are optional, so each pointer is tested before the call.
    const bool set = api_->FT_SetLatencyTimer != nullptr && api_->FT_SetLatencyTimer(p.native, kLatencyMs) == ft::OK;
    d2xx::Uchar latency = 0;
    const bool read = api_->FT_GetLatencyTimer != nullptr && api_->FT_GetLatencyTimer(p.native, &latency) == ft::OK;
    if (set && read && latency == kLatencyMs) return;
    {
        std::lock_guard lock(mutex_);
        // Tested and set under one lock, so two opens at the same time give one note. The lock is
        // released before the EEPROM is read and the callback runs.
        if (latencyHintGiven_) return;
        latencyHintGiven_ = true;
    }
    // Every answer then waits in the chip for up to the timer's period.
    d2xx::Word high = 0;
    d2xx::Word low = 0;
    // The note names the adapter by its PortId, joined from two EEPROM words: 1 and 2 give 65538.
    // If either cannot be read, it gets 0.
    const bool named = api_->FT_ReadEE(p.native, kPortIdWordHigh, &high) == ft::OK &&
                       api_->FT_ReadEE(p.native, kPortIdWordLow, &low) == ft::OK;
    const unsigned long port = named ? static_cast<unsigned long>(PortIdFromWords(high, low)) : 0;
    Say(LatencyTimerNote(port, read ? std::optional<unsigned>(latency) : std::nullopt));
}

// Null for an unknown or closed handle. The table keeps ownership, so the pointer must not be used
// after Close or kept between calls.
D2xxDriver::Port* D2xxDriver::Find(FtHandle handle) { return open_.Find(handle); }

FtStatus D2xxDriver::Close(FtHandle handle)
{
    // Taken out of the table first, so a second Close gets INVALID_HANDLE and the DLL's handle is
    // closed once. The Port is gone even if FT_Close reports an error.
    const std::unique_ptr<Port> port = open_.Remove(handle);
    if (!port) return ft::INVALID_HANDLE;
    // No bit-mode reset: the device keeps its supply and mode lines while
    // the link is closed.
    return static_cast<FtStatus>(api_->FT_Close(port->native));
}

// The offset counts 16-bit words, not bytes; on failure value is left as it was.
FtStatus D2xxDriver::ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    d2xx::Word w = 0;
    const d2xx::Status s = api_->FT_ReadEE(p->native, wordOffset, &w);
    if (s == ft::OK) value = w;
    return static_cast<FtStatus>(s);
}

FtStatus D2xxDriver::SetBaudRate(FtHandle handle, std::uint32_t baud)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    return static_cast<FtStatus>(api_->FT_SetBaudRate(p->native, baud));
}

// The arguments go on unchanged, so they must be D2XX codes: one stop bit is 0 and two are 2.
FtStatus D2xxDriver::SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    return static_cast<FtStatus>(api_->FT_SetDataCharacteristics(p->native, wordLength, stopBits, parity));
}

FtStatus D2xxDriver::SetFlowControl(FtHandle handle, std::uint16_t flow)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    // XON/XOFF characters matter only with software flow control.
    return static_cast<FtStatus>(api_->FT_SetFlowControl(p->native, flow, 0x11, 0x13));
}

FtStatus D2xxDriver::SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    const d2xx::Status s = api_->FT_SetTimeouts(p->native, readMs, writeMs);
    // Noted only when the driver took it, so that Read reckons with the time-out really in force.
    if (s == ft::OK) p->readTimeoutMs = readMs;
    return static_cast<FtStatus>(s);
}

FtStatus D2xxDriver::Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    d2xx::Dword n = 0;
    // FT_Write only reads the buffer; its parameter is not const-qualified.
    const d2xx::Status s = api_->FT_Write(p->native, const_cast<std::uint8_t*>(data), count, &n);
    // Set whatever the status is, so after a failure the caller still learns how much the driver
    // reported as written.
    written = static_cast<std::uint32_t>(n);
    return static_cast<FtStatus>(s);
}

// Gives the bytes of one FT_Read, fewer than count when the time-out came first, unless the line
// status shows an error. Then it drops them and whatever else arrives and returns OK with got 0,
// which looks to the caller like a device that did not answer.
FtStatus D2xxDriver::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got)
{
    got = 0;
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    // FT_Read itself waits for count bytes or the read time-out.
    const auto start = std::chrono::steady_clock::now();
    d2xx::Dword n = 0;
    const d2xx::Status s = api_->FT_Read(p->native, buffer, count, &n);
    // Never more than the caller's buffer holds, whatever the DLL reports.
    got = static_cast<std::uint32_t>(std::min<d2xx::Dword>(n, count));
    if (s != ft::OK || api_->FT_GetModemStatus == nullptr) return static_cast<FtStatus>(s);
    d2xx::Dword status = 0;
    // The line status sits in bits 8 to 15, so it is shifted down before the mask is applied. If
    // it cannot be read, the bytes are handed over as they came.
    if (api_->FT_GetModemStatus(p->native, &status) != ft::OK || ((status >> 8) & line::kErrors) == 0) return ft::OK;
    // A byte received with a line error is no answer, and the vendor driver
    // does not say which one it was: the read ends as one that got none, at
    // its time-out, and what arrives until then goes too.
    got = 0;
    // Counted from before FT_Read, so the whole call keeps to one time-out: with 200 ms set and 30
    // ms spent reading, discarding goes on for 170 ms. Without a time-out set the loop does not
    // run.
    const auto deadline = start + std::chrono::milliseconds(p->readTimeoutMs);
    std::vector<std::uint8_t> drop;
    while (std::chrono::steady_clock::now() < deadline) {
        d2xx::Dword rx = 0, tx = 0, ev = 0;
        // A failure while discarding only ends the loop; the call still returns OK with no bytes.
        if (api_->FT_GetStatus(p->native, &rx, &tx, &ev) != ft::OK) break;
        if (rx == 0) {
            // Sleeps no longer than the time left, so with 4 ms to go it waits 4 ms and not 10.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(kDrainPollMs), deadline - std::chrono::steady_clock::now()));
            continue;
        }
        // Asks for just the bytes already queued, so this FT_Read has nothing to wait for and
        // cannot run past the deadline.
        drop.resize(rx);
        d2xx::Dword dropped = 0;
        if (api_->FT_Read(p->native, drop.data(), rx, &dropped) != ft::OK) break;
    }
    return ft::OK;
}

FtStatus D2xxDriver::GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                               std::uint32_t& events)
{
    // The three figures stay 0 on any failure, so a caller never sees those of an earlier call.
    rxQueue = txQueue = events = 0;
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    d2xx::Dword rx = 0, tx = 0, ev = 0;
    const d2xx::Status s = api_->FT_GetStatus(p->native, &rx, &tx, &ev);
    if (s == ft::OK) {
        rxQueue = static_cast<std::uint32_t>(rx);
        txQueue = static_cast<std::uint32_t>(tx);
        events = static_cast<std::uint32_t>(ev);
    }
    return static_cast<FtStatus>(s);
}

FtStatus D2xxDriver::Purge(FtHandle handle, std::uint32_t mask)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    return static_cast<FtStatus>(api_->FT_Purge(p->native, mask));
}

// ChangeLines builds each new mask from these levels, so a wrong bit here would switch a line
// nobody asked to change.
FtStatus D2xxDriver::GetBitMode(FtHandle handle, std::uint8_t& levels)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    if (!p->cbusMode) {
        // Before this link entered CBUS mode the pins read back the UART
        // lines, not CBUS: take what we last set on this adapter (0 when
        // nothing is known, which leaves CBUS0/1 low).
        levels = p->lastLevels;
        return ft::OK;
    }
    d2xx::Uchar pins = 0;
    const d2xx::Status s = api_->FT_GetBitMode(p->native, &pins);
    // Four CBUS pins, so only the low nibble counts.
    if (s == ft::OK) levels = static_cast<std::uint8_t>(pins & 0x0F);
    return static_cast<FtStatus>(s);
}

// Only gives a note: SetBitMode succeeds either way.
void D2xxDriver::CheckCbusFunctions(Port& p)
{
    // Once per link: CBUS bit-bang only drives pins that the adapter's EEPROM
    // sets to I/O mode; otherwise the device never powers up and nothing
    // answers, which no later message could explain.
    p.cbusChecked = true;
    const std::uint32_t word = CbusFunctionWord(p.chipType);
    d2xx::Word functions = 0;
    // Chips without a known function word, and words that cannot be read, pass without a note, as
    // nothing can be said about their pins.
    if (word == 0 || api_->FT_ReadEE(p.native, word, &functions) != ft::OK) return;
    // An FT232R with 0xAA10 passes, as both upper nibbles are 0xA; an FT-X needs 0x0808.
    if (CbusPinsAreIo(p.chipType, functions)) return;
    d2xx::Word high = 0;
    d2xx::Word low = 0;
    const bool named = api_->FT_ReadEE(p.native, kPortIdWordHigh, &high) == ft::OK &&
                       api_->FT_ReadEE(p.native, kPortIdWordLow, &low) == ft::OK;
    Say(Format(Tr("Adapter %lu: CBUS2/CBUS3 sind im Adapter-EEPROM keine I/O-Pins (Wort 0x%02X = 0x%04X), "
                  "so wird der Taster weder versorgt noch in den Befehlsmodus gesetzt; mit FT_Prog von FTDI "
                  "beide auf \"I/O Mode\" stellen, siehe README")
                   .c_str(),
               static_cast<unsigned long>(named ? PortIdFromWords(high, low) : 0), static_cast<unsigned>(word),
               static_cast<unsigned>(functions)));
}

// In CBUS mode the mask's high nibble makes pins outputs and its low nibble gives their levels.
// What is remembered changes only after the driver accepted the mask, so a failed call leaves the
// last known levels in place.
FtStatus D2xxDriver::SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    const d2xx::Status s = api_->FT_SetBitMode(p->native, mask, mode);
    if (s != ft::OK) return static_cast<FtStatus>(s);
    // Any other mode ends CBUS mode, and GetBitMode goes back to the remembered levels.
    p->cbusMode = (mode == ft::BITMODE_CBUS_BITBANG);
    p->lastLevels = static_cast<std::uint8_t>(mask & 0x0F);
    {
        std::lock_guard lock(mutex_);
        // Kept by location because the Port is gone after Close; the next Open at that place reads
        // it.
        cbusLevels_[p->location] = p->lastLevels;
    }
    // Waits for the first switch to CBUS mode, so a link that never drives these pins is spared
    // the EEPROM read.
    if (p->cbusMode && !p->cbusChecked) CheckCbusFunctions(*p);
    return ft::OK;
}

} // namespace vorlo
