/*
 * Builds the USB identity of an emulated chip in the two forms its users need: raw descriptor
 * bytes and a umockdev text record. IdentityOf picks the ids, Descriptors puts them into the
 * bytes, and DeviceRecord embeds those same bytes as hex beside the matching sysfs attributes.
 * Change an id in one place only, or a program reading sysfs and one reading descriptors would see
 * different devices.
 */
#include "usbemu/usb_descriptors.h"

#include "link/ftdi_driver.h"

#include <cstdio>

namespace vorlo::usbemu {

// AM, BM and 232R share product 0x6001, so only bcdDevice tells them apart; libftdi1 goes by it
// too.
UsbIdentity IdentityOf(std::uint32_t chipType)
{
    switch (chipType) {
    case ft::DEVICE_BM: return {0x6001, 0x0400};
    case ft::DEVICE_AM: return {0x6001, 0x0200};
    case ft::DEVICE_2232C: return {0x6010, 0x0500};
    case ft::DEVICE_232R: return {0x6001, 0x0600};
    case ft::DEVICE_2232H: return {0x6010, 0x0700};
    case ft::DEVICE_4232H: return {0x6011, 0x0800};
    case ft::DEVICE_232H: return {0x6014, 0x0900};
    case ft::DEVICE_X_SERIES: return {0x6015, 0x1000};
    default: return {0x6001, 0x0000}; // a chip no driver knows
    }
}

std::vector<std::uint8_t> Descriptors(const UsbIdentity& id)
{
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    // Multi-byte fields are little-endian. The configuration's total length, 0x20, is 9 + 9 + 7 +
    // 7 = 32 bytes and must follow when a descriptor is added or removed.
    return {
        // device: USB 2.0, vendor class, EP0 8 bytes, 0403:product, one configuration
        0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x03, 0x04, lo(id.product), hi(id.product),
        lo(id.bcdDevice), hi(id.bcdDevice), 0x01, 0x02, 0x03, 0x01,
        // configuration 1: bus powered, 90 mA
        0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0xA0, 0x2D,
        // interface 0: two endpoints, vendor specific
        0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02,
        // bulk IN 0x81 and bulk OUT 0x02, 64 bytes
        0x07, 0x05, 0x81, 0x02, 0x40, 0x00, 0x00,
        0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x00};
}

std::string DeviceRecord(const std::string& syspath, int devnum, const UsbIdentity& id)
{
    std::string hex;
    char b[8];
    for (const auto byte : Descriptors(id)) {
        std::snprintf(b, sizeof b, "%02X", byte);
        hex += b;
    }
    char text[1024];
    // The node name must be the one UsbTestbed::Plug builds, since ioctls are attached by that
    // path. Minors count from 0 and addresses from 1, so address 2 on bus 1 has minor 1. PRODUCT
    // is unpadded hex, as in the kernel's uevents, while the attributes have four digits: 600
    // against 0600.
    std::snprintf(text, sizeof text,
                  "P: %s\n"
                  "N: bus/usb/001/%03d\n"
                  "E: DEVNAME=/dev/bus/usb/001/%03d\n"
                  "E: DEVTYPE=usb_device\n"
                  "E: DRIVER=usb\n"
                  "E: PRODUCT=403/%x/%x\n"
                  "E: BUSNUM=001\n"
                  "E: DEVNUM=%03d\n"
                  "E: MAJOR=189\n"
                  "E: MINOR=%d\n"
                  "E: SUBSYSTEM=usb\n"
                  "A: busnum=1\n"
                  "A: devnum=%d\n"
                  "A: idVendor=0403\n"
                  "A: idProduct=%04x\n"
                  "A: bcdDevice=%04x\n"
                  "A: speed=12\n"
                  "A: bConfigurationValue=1\n"
                  "A: bNumConfigurations=1\n"
                  "A: dev=189:%d\n"
                  "H: descriptors=%s\n",
                  syspath.c_str(), devnum, devnum, id.product, id.bcdDevice, devnum, devnum - 1, devnum,
                  id.product, id.bcdDevice, devnum - 1, hex.c_str());
    return text;
}

} // namespace vorlo::usbemu
