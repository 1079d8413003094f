#include "link/libftdi_driver.h"

#include "common/translate.h"

#include <algorithm>
#include <ftdi.h>
#include <libusb.h>

namespace vorlo {

struct LibFtdiDriver::Port {
    ftdi_context* ctx = nullptr;
    std::uint32_t usbLocation = 0; // bus and address, for remembering the line levels
    std::uint32_t readTimeoutMs = 1500;
    bool cbusMode = false;
    std::uint8_t lastLevels = 0;
};

namespace {
// The modem status word carries the line status in its high byte; bit 6 of
// that is "transmitter empty". libftdi1 has no transmit-queue call.
constexpr unsigned short kTransmitterEmpty = 0x40 << 8;
// Small replies would otherwise sit in the chip for its default 16 ms.
constexpr unsigned char kLatencyMs = 2;
constexpr double kReadPollMs = 1.0;
} // namespace

LibFtdiDriver::LibFtdiDriver(Clock& clock, std::function<void(const std::string&)> diagnostics)
    : clock_(clock), diagnostics_(std::move(diagnostics))
{
}

LibFtdiDriver::~LibFtdiDriver()
{
    for (auto& p : open_) {
        ftdi_usb_close(p->ctx);
        ftdi_free(p->ctx);
    }
    ReleaseList();
}

void LibFtdiDriver::ReleaseList()
{
    for (auto* d : devices_) libusb_unref_device(d);
    devices_.clear();
}

std::uint32_t LibFtdiDriver::ChipTypeFromBcd(std::uint16_t bcd)
{
    switch (bcd & 0xFF00) {
    case 0x0200: return ft::DEVICE_AM;
    case 0x0400: return ft::DEVICE_BM;
    case 0x0500: return ft::DEVICE_2232C;
    case 0x0600: return ft::DEVICE_232R;
    case 0x0700: return ft::DEVICE_2232H;
    case 0x0800: return ft::DEVICE_4232H;
    case 0x0900: return ft::DEVICE_232H;
    case 0x1000: return ft::DEVICE_X_SERIES;
    default: return ft::DEVICE_UNKNOWN;
    }
}

FtStatus LibFtdiDriver::CreateDeviceInfoList(std::uint32_t& count)
{
    count = 0;
    ReleaseList();
    ftdi_context* ctx = ftdi_new();
    if (ctx == nullptr) return ft::OTHER_ERROR;
    ftdi_device_list* list = nullptr;
    // Vendor and product 0 select FTDI's standard ids (FT232R 6001, FT-X 6015, ...).
    const int n = ftdi_usb_find_all(ctx, &list, 0, 0);
    if (n < 0) {
        ftdi_free(ctx);
        // No USB access or no bus at all: an empty list, not an error.
        return ft::OK;
    }
    for (ftdi_device_list* it = list; it != nullptr; it = it->next) {
        libusb_ref_device(it->dev);
        devices_.push_back(it->dev);
    }
    ftdi_list_free(&list);
    ftdi_free(ctx);
    count = static_cast<std::uint32_t>(devices_.size());
    return ft::OK;
}

FtStatus LibFtdiDriver::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type)
{
    if (index >= devices_.size()) return ft::DEVICE_NOT_FOUND;
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(devices_[index], &desc) != 0) return ft::IO_ERROR;
    type = ChipTypeFromBcd(desc.bcdDevice);
    return ft::OK;
}

FtStatus LibFtdiDriver::Open(std::uint32_t index, FtHandle& handle)
{
    handle = 0;
    if (index >= devices_.size()) return ft::DEVICE_NOT_FOUND;
    ftdi_context* ctx = ftdi_new();
    if (ctx == nullptr) return ft::OTHER_ERROR;
    // Give the port back to the kernel's serial driver when we close it.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (ftdi_usb_open_dev(ctx, devices_[index]) < 0) {
        ftdi_free(ctx);
        return ft::DEVICE_NOT_OPENED;
    }
    ftdi_set_latency_timer(ctx, kLatencyMs);
    auto port = std::make_unique<Port>();
    port->ctx = ctx;
    port->usbLocation = (static_cast<std::uint32_t>(libusb_get_bus_number(devices_[index])) << 8) |
                        libusb_get_device_address(devices_[index]);
    // The chip keeps driving the CBUS lines after a close; start from the
    // levels this program last set on it, so CBUS0/1 keep theirs.
    if (const auto known = cbusLevels_.find(port->usbLocation); known != cbusLevels_.end())
        port->lastLevels = known->second;
    handle = reinterpret_cast<FtHandle>(port.get());
    open_.push_back(std::move(port));
    return ft::OK;
}

LibFtdiDriver::Port* LibFtdiDriver::Find(FtHandle handle)
{
    for (auto& p : open_)
        if (reinterpret_cast<FtHandle>(p.get()) == handle) return p.get();
    return nullptr;
}

FtStatus LibFtdiDriver::Close(FtHandle handle)
{
    auto it = std::find_if(open_.begin(), open_.end(),
                           [&](const auto& p) { return reinterpret_cast<FtHandle>(p.get()) == handle; });
    if (it == open_.end()) return ft::INVALID_HANDLE;
    // No bit-mode reset here: the device keeps its supply and mode lines
    // while the link is closed, as it does with the vendor driver.
    const int rc = ftdi_usb_close((*it)->ctx);
    ftdi_free((*it)->ctx);
    open_.erase(it);
    return rc < 0 ? ft::IO_ERROR : ft::OK;
}

FtStatus LibFtdiDriver::ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    unsigned short v = 0;
    if (ftdi_read_eeprom_location(p->ctx, static_cast<int>(wordOffset), &v) < 0)
        return ft::EEPROM_READ_FAILED;
    value = v;
    return ft::OK;
}

FtStatus LibFtdiDriver::SetBaudRate(FtHandle handle, std::uint32_t baud)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    // libftdi1 multiplies the rate by four while any bit-bang mode is on,
    // CBUS mode included; the serial line itself runs at the plain rate.
    const unsigned char bitbang = p->ctx->bitbang_enabled;
    p->ctx->bitbang_enabled = 0;
    const int rc = ftdi_set_baudrate(p->ctx, static_cast<int>(baud));
    p->ctx->bitbang_enabled = bitbang;
    return rc < 0 ? ft::IO_ERROR : ft::OK;
}

FtStatus LibFtdiDriver::SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                               std::uint8_t stopBits, std::uint8_t parity)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    const auto bits = wordLength == 7 ? BITS_7 : BITS_8;
    const auto stop = stopBits == 2 ? STOP_BIT_2 : (stopBits == 1 ? STOP_BIT_15 : STOP_BIT_1);
    const auto par = parity <= static_cast<int>(SPACE) ? static_cast<ftdi_parity_type>(parity) : NONE;
    return ftdi_set_line_property(p->ctx, bits, stop, par) < 0 ? ft::IO_ERROR : ft::OK;
}

FtStatus LibFtdiDriver::SetFlowControl(FtHandle handle, std::uint16_t flow)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    const int mode = flow == 0 ? SIO_DISABLE_FLOW_CTRL : flow;
    return ftdi_setflowctrl(p->ctx, mode) < 0 ? ft::IO_ERROR : ft::OK;
}

FtStatus LibFtdiDriver::SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    p->readTimeoutMs = readMs;
    return ft::OK;
}

FtStatus LibFtdiDriver::Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count,
                              std::uint32_t& written)
{
    written = 0;
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    const int rc = ftdi_write_data(p->ctx, data, static_cast<int>(count));
    if (rc < 0) return ft::IO_ERROR;
    written = static_cast<std::uint32_t>(rc);
    return ft::OK;
}

FtStatus LibFtdiDriver::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count,
                             std::uint32_t& got)
{
    got = 0;
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    // ftdi_read_data returns at once with what is there (often nothing), so
    // the read time-out is a deadline of our own.
    const double deadline = clock_.NowMs() + p->readTimeoutMs;
    while (got < count) {
        const int rc = ftdi_read_data(p->ctx, buffer + got, static_cast<int>(count - got));
        if (rc < 0) return ft::IO_ERROR;
        got += static_cast<std::uint32_t>(rc);
        if (got >= count) break;
        if (clock_.NowMs() >= deadline) break;
        if (rc == 0) clock_.SleepMs(kReadPollMs);
    }
    return ft::OK;
}

FtStatus LibFtdiDriver::GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                                  std::uint32_t& events)
{
    rxQueue = txQueue = events = 0;
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    unsigned short status = 0;
    if (ftdi_poll_modem_status(p->ctx, &status) < 0) return ft::IO_ERROR;
    txQueue = (status & kTransmitterEmpty) ? 0 : 1;
    return ft::OK;
}

FtStatus LibFtdiDriver::Purge(FtHandle handle, std::uint32_t mask)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    int rc = 0;
    if ((mask & (ft::PURGE_RX | ft::PURGE_TX)) == (ft::PURGE_RX | ft::PURGE_TX))
        rc = ftdi_tcioflush(p->ctx);
    else if (mask & ft::PURGE_RX)
        rc = ftdi_tciflush(p->ctx);
    else if (mask & ft::PURGE_TX)
        rc = ftdi_tcoflush(p->ctx);
    return rc < 0 ? ft::IO_ERROR : ft::OK;
}

FtStatus LibFtdiDriver::GetBitMode(FtHandle handle, std::uint8_t& levels)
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
    unsigned char pins = 0;
    if (ftdi_read_pins(p->ctx, &pins) < 0) return ft::IO_ERROR;
    levels = static_cast<std::uint8_t>(pins & 0x0F);
    return ft::OK;
}

FtStatus LibFtdiDriver::SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    if (ftdi_set_bitmode(p->ctx, mask, mode) < 0) return ft::IO_ERROR;
    p->cbusMode = (mode == ft::BITMODE_CBUS_BITBANG);
    p->lastLevels = static_cast<std::uint8_t>(mask & 0x0F);
    cbusLevels_[p->usbLocation] = p->lastLevels;
    if (p->cbusMode) {
        // CBUS bit-bang only drives pins that the adapter's EEPROM sets to
        // I/O mode; otherwise the device never powers up and nothing answers.
        unsigned char pins = 0;
        constexpr unsigned char kUsed = 0x0C; // CBUS2 power, CBUS3 mode
        if (ftdi_read_pins(p->ctx, &pins) == 0 && ((pins ^ mask) & kUsed & (mask >> 4)) != 0 &&
            diagnostics_) {
            diagnostics_(Tr("CBUS2/CBUS3 folgen nicht: im Adapter-EEPROM müssen sie als I/O eingestellt sein"));
        }
    }
    return ft::OK;
}

} // namespace vorlo
