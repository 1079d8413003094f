#pragma once

// Our own declarations of the FTDI D2XX calls the tool uses, as the vendor's
// programmer's guide documents them; no vendor header or import library is
// needed. ftd2xx.dll is loaded at run time (link/d2xx_driver.cpp). The fake
// DLL of the tests defines the same functions from these types.

#ifdef _WIN32
#define VORLO_D2XX_CALL __stdcall
#else
#define VORLO_D2XX_CALL
#endif

namespace vorlo::d2xx {

// The vendor's types: DWORD/ULONG are 32 bits on Windows, a handle is a pointer.
using Handle = void*;
using Status = unsigned long;
using Dword = unsigned long;
using Word = unsigned short;
using Uchar = unsigned char;

// Each call with the name the DLL exports it under.
#define VORLO_D2XX_CALLS(X)                                                                              \
    X(FT_CreateDeviceInfoList, (Dword * numDevs))                                                  \
    X(FT_GetDeviceInfoDetail, (Dword index, Dword * flags, Dword * type, Dword * id, Dword * locId, \
                                     void* serialNumber, void* description, Handle* handle))            \
    X(FT_Open, (int deviceNumber, Handle * handle))                                                \
    X(FT_Close, (Handle handle))                                                                   \
    X(FT_ReadEE, (Handle handle, Dword wordOffset, Word * value))                                  \
    X(FT_SetBaudRate, (Handle handle, unsigned long baud))                                        \
    X(FT_SetDataCharacteristics, (Handle handle, Uchar wordLength, Uchar stopBits, Uchar parity))  \
    X(FT_SetFlowControl, (Handle handle, unsigned short flow, Uchar xon, Uchar xoff))             \
    X(FT_SetTimeouts, (Handle handle, unsigned long readMs, unsigned long writeMs))               \
    X(FT_Write, (Handle handle, void* buffer, Dword count, Dword * written))                       \
    X(FT_Read, (Handle handle, void* buffer, Dword count, Dword * got))                            \
    X(FT_GetStatus, (Handle handle, Dword * rxQueue, Dword * txQueue, Dword * events))             \
    X(FT_Purge, (Handle handle, unsigned long mask))                                              \
    X(FT_GetBitMode, (Handle handle, Uchar * mode))                                                \
    X(FT_SetBitMode, (Handle handle, Uchar mask, Uchar mode))

// Used when the DLL has them: replies of a few bytes otherwise wait in the
// chip for its 16 ms latency timer; the modem status carries the line status
// (overrun, parity, framing, break) in bits 8-15.
#define VORLO_D2XX_OPTIONAL_CALLS(X)                    \
    X(FT_SetLatencyTimer, (Handle handle, Uchar ms))    \
    X(FT_GetLatencyTimer, (Handle handle, Uchar * ms))  \
    X(FT_GetModemStatus, (Handle handle, Dword * status))

// Function types, e.g. FT_Open_t, with the DLL's calling convention.
#define VORLO_D2XX_TYPE(name, args) using name##_t = Status VORLO_D2XX_CALL args;
VORLO_D2XX_CALLS(VORLO_D2XX_TYPE)
VORLO_D2XX_OPTIONAL_CALLS(VORLO_D2XX_TYPE)
#undef VORLO_D2XX_TYPE

// Serial number and description buffers of FT_GetDeviceInfoDetail.
constexpr int kSerialNumberBytes = 16;
constexpr int kDescriptionBytes = 64;

} // namespace vorlo::d2xx
