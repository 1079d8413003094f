#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"
#include "link/handle_table.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;

namespace vorlo {

// Real FT232R / FT-X adapters through libftdi1 and libusb. Starts cleanly with
// no adapter plugged in and without USB access rights (it then lists nothing
// and says why once per search).
//
// Opening an adapter only opens its USB device: enough to read the adapter's
// EEPROM, and harmless to a program that uses it through the kernel's serial
// driver. The interface is claimed (kernel driver detached, chip reset) on the
// first call that needs the serial channel, i.e. only for a real link.
//
// Safe to use from several threads as long as each handle stays on one
// thread; the device list, the open-port table and the remembered line levels
// are guarded, USB transfers run without the lock. While a watch is set, a
// thread of the driver's own handles libusb's events; the transfers' own
// waits share libusb's event handling with it.
class LibFtdiDriver final : public FtdiDriver {
public:
    // diagnostics receives one line when the hardware or the system does
    // something the tool cannot work with (no USB rights, CBUS pins not set to
    // I/O in the adapter). It may be called from any thread that uses the
    // driver.
    explicit LibFtdiDriver(Clock& clock, std::function<void(const std::string&)> diagnostics = {});
    ~LibFtdiDriver() override;
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

    FtStatus CreateDeviceInfoList(std::uint32_t& count) override;
    FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) override;
    FtStatus Open(std::uint32_t index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) override;
    FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count,
                   std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                       std::uint32_t& events) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    FtStatus GetBitMode(FtHandle handle, std::uint8_t& levels) override;
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;
    // libusb's hot-plug events for FT232R and FT-X adapters, where this
    // libusb has them (on Linux). They come on a thread of the driver's own,
    // never from inside libusb, so changed may use the driver. Stopping
    // (an empty callback) returns false: nothing is watched any more. It
    // waits for a callback under way, so that callback must not itself start
    // a watch meanwhile.
    bool WatchDeviceChanges(std::function<void()> changed) override;
    // libftdi's reason (libusb's for the reads, which go to libusb directly).
    std::string LastErrorText(FtHandle handle) override;

    // Chip type for a USB bcdDevice value, numbered like the device list.
    static std::uint32_t ChipTypeFromBcd(std::uint16_t bcdDevice);

private:
    struct Port;
    Port* Find(FtHandle handle);
    FtStatus FtdiFailed(Port& port, FtStatus status);
    // Claims the adapter for serial use on the first call that needs it.
    Port* Serial(FtHandle handle);
    bool ClaimSerial(Port& port);
    void CheckCbusFunctions(Port& port);
    void CheckLatencyTimer(Port& port);
    FtStatus InTransfer(Port& port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got, bool& damaged,
                        unsigned timeoutMs);
    void Say(const std::string& line);
    bool EnsureUsb();
    void StopWatch();
    void HandleEvents();

    Clock& clock_;
    std::function<void(const std::string&)> diagnostics_;
    std::mutex usbInit_;
    libusb_context* usb_ = nullptr; // lives as long as the driver: listed devices point into it
    bool usbFailed_ = false;

    // The watch. Only WatchDeviceChanges and the destructor start and stop
    // it (under watchControl_); the event thread reads changed_ under
    // watchMutex_ and calls it without holding any lock.
    std::mutex watchControl_;
    std::mutex watchMutex_;
    std::function<void()> changed_;
    std::vector<int> hotplugHandles_;
    std::thread events_;
    std::atomic<bool> stopEvents_{false};
    std::atomic<bool> deviceChanged_{false};

    std::mutex mutex_; // guards what follows
    std::vector<libusb_device*> devices_;
    std::map<std::uint32_t, std::uint8_t> cbusLevels_; // by USB bus/address
    bool accessHintGiven_ = false;                     // once per device list
    bool latencyHintGiven_ = false;                    // once per driver

    HandleTable<Port> open_; // guarded by itself
};

} // namespace vorlo
