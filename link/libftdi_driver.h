#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct libusb_device;
struct ftdi_context;

namespace vorlo {

// Real FT232R / FT-X adapters through libftdi1. Starts cleanly with no adapter
// plugged in and without USB access rights (it then simply lists nothing).
class LibFtdiDriver final : public FtdiDriver {
public:
    // diagnostics receives one line when the hardware does something the
    // tool cannot work with (e.g. CBUS pins not set to I/O in the adapter).
    explicit LibFtdiDriver(Clock& clock, std::function<void(const std::string&)> diagnostics = {});
    ~LibFtdiDriver() override;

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

    // Chip type for a USB bcdDevice value, numbered like the device list.
    static std::uint32_t ChipTypeFromBcd(std::uint16_t bcdDevice);

private:
    struct Port;
    Port* Find(FtHandle handle);
    void ReleaseList();

    Clock& clock_;
    std::function<void(const std::string&)> diagnostics_;
    std::vector<libusb_device*> devices_;
    std::vector<std::unique_ptr<Port>> open_;
    std::map<std::uint32_t, std::uint8_t> cbusLevels_; // by USB bus/address
};

} // namespace vorlo
