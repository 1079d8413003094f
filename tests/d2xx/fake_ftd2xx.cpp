// A stand-in for FTDI's ftd2xx.dll, for the tests only: the documented D2XX
// calls, answered by the simulator. Built as ftd2xx.dll so the D2XX backend
// loads it exactly as it loads the vendor's. Never installed or packed.
//
// Chosen by environment variables, read when the first call comes:
//   VORLO_FAKE_D2XX_SCENARIO  a scenario file, or scenario JSON text when it
//                             starts with "{"; unset: the built-in default
//   VORLO_FAKE_D2XX_FAIL      "list": FT_CreateDeviceInfoList fails;
//                             "latency": the latency timer stays at 16 ms
// Time is the wall clock, as with a real adapter: the program's own pauses
// happen in real time and the simulated device must see them.
//
// Built a second time with VORLO_FAKE_D2XX_WITHOUT_GETBITMODE: a DLL that
// lacks one of the calls, as an old or damaged driver install would.

#include "common/clock.h"
#include "link/d2xx_api.h"
#include "link/ftdi_driver.h"
#include "sim/sim_driver.h"
#include "sim/simulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace {

using namespace vorlo;
using namespace vorlo::d2xx;

struct Fake {
    std::unique_ptr<Clock> clock = MakeClock(false);
    std::unique_ptr<FtdiDriver> driver;
    std::string error;
};

std::mutex gMutex;
// Per handle: the line status errors of the bytes read since the modem status
// was last asked for, and the latency timer.
std::map<Handle, std::uint8_t> gLineErrors;
std::map<Handle, Uchar> gLatency;

Fake MakeFake()
{
    Fake f;
    const char* scenario = std::getenv("VORLO_FAKE_D2XX_SCENARIO");
    const std::string s = scenario != nullptr ? scenario : "";
    auto made = s.rfind('{', 0) == 0 ? sim::LoadSimulatorFromText(s, *f.clock) : sim::LoadSimulator(s, *f.clock);
    f.driver = std::move(made.driver);
    if (!f.driver) std::fprintf(stderr, "fake ftd2xx.dll: %s\n", made.error.c_str());
    return f;
}

// Made on the first call and gone when the DLL is unloaded, so each load
// starts a fresh simulated world from the environment of that moment.
FtdiDriver* Sim()
{
    static Fake fake = MakeFake();
    return fake.driver.get();
}

bool Failing(const char* what)
{
    const char* fail = std::getenv("VORLO_FAKE_D2XX_FAIL");
    return fail != nullptr && std::strstr(fail, what) != nullptr;
}

FtHandle H(Handle h) { return reinterpret_cast<FtHandle>(h); }

constexpr Status kOtherError = 18;

} // namespace

#define FAKE_EXPORT extern "C" __declspec(dllexport)


FAKE_EXPORT Status VORLO_D2XX_CALL FT_CreateDeviceInfoList(Dword* numDevs)
{
    std::lock_guard lock(gMutex);
    *numDevs = 0;
    if (Failing("list") || Sim() == nullptr) return kOtherError;
    std::uint32_t n = 0;
    const FtStatus s = Sim()->CreateDeviceInfoList(n);
    *numDevs = n;
    return s;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_GetDeviceInfoDetail(Dword index, Dword* flags, Dword* type, Dword* id,
                                                          Dword* locId, void* serialNumber, void* description,
                                                          Handle* handle)
{
    std::lock_guard lock(gMutex);
    std::uint32_t chip = 0;
    const FtStatus s = Sim()->GetDeviceInfoDetail(index, chip);
    if (s != ft::OK) return s;
    *flags = 0;
    *type = chip;
    *id = chip == ft::DEVICE_X_SERIES ? 0x04036015 : 0x04036001;
    *locId = 0x100 + index;
    std::snprintf(static_cast<char*>(serialNumber), kSerialNumberBytes, "FAKE%04lu", static_cast<unsigned long>(index));
    std::snprintf(static_cast<char*>(description), kDescriptionBytes, "Fake D2XX adapter %lu",
                  static_cast<unsigned long>(index));
    *handle = nullptr;
    return ft::OK;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_Open(int deviceNumber, Handle* handle)
{
    std::lock_guard lock(gMutex);
    *handle = nullptr;
    if (deviceNumber < 0) return ft::DEVICE_NOT_FOUND;
    FtHandle h = 0;
    const FtStatus s = Sim()->Open(static_cast<std::uint32_t>(deviceNumber), h);
    if (s == ft::OK) *handle = reinterpret_cast<Handle>(h);
    return s;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_Close(Handle handle)
{
    std::lock_guard lock(gMutex);
    gLineErrors.erase(handle);
    gLatency.erase(handle);
    return Sim()->Close(H(handle));
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_ReadEE(Handle handle, Dword wordOffset, Word* value)
{
    std::lock_guard lock(gMutex);
    std::uint16_t v = 0;
    const FtStatus s = Sim()->ReadEE(H(handle), wordOffset, v);
    *value = v;
    return s;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_SetBaudRate(Handle handle, unsigned long baud)
{
    std::lock_guard lock(gMutex);
    return Sim()->SetBaudRate(H(handle), baud);
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_SetDataCharacteristics(Handle handle, Uchar wordLength, Uchar stopBits,
                                                             Uchar parity)
{
    std::lock_guard lock(gMutex);
    return Sim()->SetDataCharacteristics(H(handle), wordLength, stopBits, parity);
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_SetFlowControl(Handle handle, unsigned short flow, Uchar, Uchar)
{
    std::lock_guard lock(gMutex);
    return Sim()->SetFlowControl(H(handle), flow);
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_SetTimeouts(Handle handle, unsigned long readMs, unsigned long writeMs)
{
    std::lock_guard lock(gMutex);
    return Sim()->SetTimeouts(H(handle), readMs, writeMs);
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_Write(Handle handle, void* buffer, Dword count, Dword* written)
{
    std::lock_guard lock(gMutex);
    std::uint32_t n = 0;
    const FtStatus s = Sim()->Write(H(handle), static_cast<const std::uint8_t*>(buffer), count, n);
    *written = n;
    return s;
}

// A read waits without the lock, as other handles must go on meanwhile.
FAKE_EXPORT Status VORLO_D2XX_CALL FT_Read(Handle handle, void* buffer, Dword count, Dword* got)
{
    FtdiDriver* sim = nullptr;
    {
        std::lock_guard lock(gMutex);
        sim = Sim();
    }
    std::uint32_t n = 0;
    std::uint8_t errors = 0;
    const FtStatus s = static_cast<sim::SimDriver*>(sim)->ReadWithLineStatus(
        H(handle), static_cast<std::uint8_t*>(buffer), count, n, errors);
    *got = n;
    std::lock_guard lock(gMutex);
    gLineErrors[handle] |= errors;
    return s;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_GetModemStatus(Handle handle, Dword* status)
{
    std::lock_guard lock(gMutex);
    // CTS and DSR high, as an adapter with nothing on its handshake lines.
    *status = 0x30 | (static_cast<Dword>(gLineErrors[handle]) << 8);
    gLineErrors[handle] = 0;
    return ft::OK;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_GetStatus(Handle handle, Dword* rxQueue, Dword* txQueue, Dword* events)
{
    std::lock_guard lock(gMutex);
    std::uint32_t rx = 0, tx = 0, ev = 0;
    const FtStatus s = Sim()->GetStatus(H(handle), rx, tx, ev);
    *rxQueue = rx;
    *txQueue = tx;
    *events = ev;
    return s;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_Purge(Handle handle, unsigned long mask)
{
    std::lock_guard lock(gMutex);
    return Sim()->Purge(H(handle), mask);
}

#ifndef VORLO_FAKE_D2XX_WITHOUT_GETBITMODE
FAKE_EXPORT Status VORLO_D2XX_CALL FT_GetBitMode(Handle handle, Uchar* mode)
{
    std::lock_guard lock(gMutex);
    std::uint8_t levels = 0;
    const FtStatus s = Sim()->GetBitMode(H(handle), levels);
    *mode = levels;
    return s;
}
#endif

FAKE_EXPORT Status VORLO_D2XX_CALL FT_SetBitMode(Handle handle, Uchar mask, Uchar mode)
{
    std::lock_guard lock(gMutex);
    return Sim()->SetBitMode(H(handle), mask, mode);
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_SetLatencyTimer(Handle handle, Uchar ms)
{
    std::lock_guard lock(gMutex);
    gLatency[handle] = Failing("latency") ? 16 : ms;
    return ft::OK;
}

FAKE_EXPORT Status VORLO_D2XX_CALL FT_GetLatencyTimer(Handle handle, Uchar* ms)
{
    std::lock_guard lock(gMutex);
    const auto it = gLatency.find(handle);
    *ms = it == gLatency.end() ? 16 : it->second;
    return ft::OK;
}

#ifdef VORLO_FAKE_D2XX_WITHOUT_GETBITMODE
extern "C" Status VORLO_D2XX_CALL FT_GetBitMode(Handle handle, Uchar* mode); // declared, never defined
#endif

// Each definition must match the declared function type exactly.
#define FAKE_CHECK(name, args) static_assert(std::is_same_v<decltype(name), name##_t>);
VORLO_D2XX_CALLS(FAKE_CHECK)
VORLO_D2XX_OPTIONAL_CALLS(FAKE_CHECK)
