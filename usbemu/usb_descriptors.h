#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How an FTDI chip of a given type shows itself on USB: ids, descriptors and
// the umockdev record of its sysfs device.
namespace vorlo::usbemu {

struct UsbIdentity {
    std::uint16_t product = 0x6001;
    std::uint16_t bcdDevice = 0x0600;
};

// For a chip type as the device list numbers it (5 FT232R, 9 FT-X, ...).
UsbIdentity IdentityOf(std::uint32_t chipType);

// Device descriptor, then the configuration with one vendor interface and
// the bulk endpoints 0x81 and 0x02 of 64 bytes.
std::vector<std::uint8_t> Descriptors(const UsbIdentity& id);

// The umockdev record of the device at bus 1, address devnum.
std::string DeviceRecord(const std::string& syspath, int devnum, const UsbIdentity& id);

} // namespace vorlo::usbemu
