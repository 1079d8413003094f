#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorlo {

// Handle of an opened adapter; 0 means "none".
using FtHandle = std::uintptr_t;
// Status of a driver call, with the D2XX numbering: 0 is success.
using FtStatus = std::uint32_t;

namespace ft {
constexpr FtStatus OK = 0;
constexpr FtStatus INVALID_HANDLE = 1;
constexpr FtStatus DEVICE_NOT_FOUND = 2;
constexpr FtStatus DEVICE_NOT_OPENED = 3;
constexpr FtStatus IO_ERROR = 4;
constexpr FtStatus INVALID_PARAMETER = 6;
constexpr FtStatus EEPROM_READ_FAILED = 11;
constexpr FtStatus NOT_SUPPORTED = 17;
constexpr FtStatus OTHER_ERROR = 18;

// Chip types as the device information list reports them.
constexpr std::uint32_t DEVICE_BM = 0;
constexpr std::uint32_t DEVICE_AM = 1;
constexpr std::uint32_t DEVICE_100AX = 2;
constexpr std::uint32_t DEVICE_UNKNOWN = 3;
constexpr std::uint32_t DEVICE_2232C = 4;
constexpr std::uint32_t DEVICE_232R = 5;
constexpr std::uint32_t DEVICE_2232H = 6;
constexpr std::uint32_t DEVICE_4232H = 7;
constexpr std::uint32_t DEVICE_232H = 8;
constexpr std::uint32_t DEVICE_X_SERIES = 9;

constexpr std::uint8_t BITS_8 = 8;
constexpr std::uint8_t STOP_BITS_1 = 0;
constexpr std::uint8_t PARITY_NONE = 0;
constexpr std::uint16_t FLOW_NONE = 0;
constexpr std::uint32_t PURGE_RX = 1;
constexpr std::uint32_t PURGE_TX = 2;
constexpr std::uint8_t BITMODE_CBUS_BITBANG = 0x20;
} // namespace ft

// The adapter driver, shaped after the D2XX calls the tool needs. Real
// adapters go through libftdi1 on Linux and FTDI's own D2XX driver on Windows;
// the simulator is the third implementation. No code above this interface
// knows which one it talks to.
class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;

    virtual FtStatus CreateDeviceInfoList(std::uint32_t& count) = 0;
    // Only the chip type of the device information is used.
    virtual FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) = 0;
    virtual FtStatus Open(std::uint32_t index, FtHandle& handle) = 0;
    virtual FtStatus Close(FtHandle handle) = 0;
    virtual FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) = 0;
    virtual FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) = 0;
    virtual FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                            std::uint8_t stopBits, std::uint8_t parity) = 0;
    virtual FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow) = 0;
    // The tool always sets a read time-out; 0 would mean "wait for ever" to
    // the vendor driver and is never used.
    virtual FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // Queues count bytes for sending; written tells how many were accepted.
    virtual FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count,
                           std::uint32_t& written) = 0;
    // Returns once count bytes have arrived or the read time-out has passed
    // since the call began; got tells how many arrived.
    virtual FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& got) = 0;
    virtual FtStatus GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                               std::uint32_t& events) = 0;
    virtual FtStatus Purge(FtHandle handle, std::uint32_t mask) = 0;
    // The present levels of the CBUS pins (low nibble).
    virtual FtStatus GetBitMode(FtHandle handle, std::uint8_t& levels) = 0;
    virtual FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) = 0;

    // Adapters plugged in or pulled out: a backend that hears of it from the
    // system calls changed (from a thread of its own, possibly more than once
    // per change) and returns true; one that cannot returns false, and the
    // caller rescans on its own. Calling it again replaces the callback; an
    // empty callback stops the watch.
    virtual bool WatchDeviceChanges(std::function<void()> changed) { (void)changed; return false; }

    // The reason for the last failed call on handle in the driver's own
    // words, for messages that would otherwise only name a vendor driver
    // call and its status number. Empty when the driver has none (the vendor
    // driver gives only status numbers).
    virtual std::string LastErrorText(FtHandle handle) { (void)handle; return {}; }
};

} // namespace vorlo
