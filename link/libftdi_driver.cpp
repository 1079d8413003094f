#include "link/libftdi_driver.h"

#include "common/translate.h"
#include "common/udev_rule.h"
#include "link/adapters.h"
#include "link/cbus_functions.h"
#include "link/latency_timer.h"
#include "link/line_status.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ftdi.h>
#include <libusb.h>

namespace vorlo {

struct LibFtdiDriver::Port {
    libusb_device* dev = nullptr;          // one reference held while open
    libusb_device_handle* query = nullptr; // unclaimed: EEPROM reads only, until the claim
    ftdi_context* ctx = nullptr;           // the claimed serial channel, once needed
    bool claimFailed = false;
    std::string claimError; // why the claim failed, for every later call that needs it
    std::string lastError;  // the reason for the last failed call, in libftdi's or libusb's words
    std::uint32_t chipType = ft::DEVICE_UNKNOWN;
    std::uint32_t usbLocation = 0; // bus and address, for remembering the line levels
    std::uint32_t readTimeoutMs = 1500;
    bool cbusMode = false;
    bool cbusChecked = false;
    std::uint8_t lastLevels = 0;
    double byteMs = 10000.0 / 9600; // ten bits a byte at the chip's rate after power-up
    double txEndMs = 0.0;           // when the bytes written so far will have left the chip
    // When the last byte handed to a caller came in at the earliest, while
    // the answer it belongs to may still be coming; -infinity when unknown.
    double rxDueMs = -std::numeric_limits<double>::infinity();
    std::vector<std::uint8_t> early; // bytes a read received beyond what it asked for
    std::vector<unsigned char> raw;  // bulk IN transfer buffer
};

namespace {
constexpr std::uint16_t kFtdiVendor = 0x0403;
// The product ids libftdi1 looks for by default: FT232R/FT245R, FT2232,
// FT4232, FT232H, FT-X. Only FT232R and FT-X are accepted later, by chip type.
constexpr std::uint16_t kFtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

// Vendor request "read EEPROM word"; usbfs allows it on an interface nobody
// has claimed, so reading the port ID leaves the kernel's serial driver alone.
constexpr std::uint8_t kRequestTypeVendorIn = 0xC0;
constexpr std::uint8_t kRequestReadEeprom = 0x90;
constexpr unsigned kControlTimeoutMs = 1000;

// The modem status word carries the line status in its high byte; bit 6 of
// that is "transmitter empty". libftdi1 has no transmit-queue call.
constexpr unsigned short kTransmitterEmpty = 0x40 << 8;
// The chip answers a bulk IN request once its latency timer runs out (or
// the request can be filled); at its default 16 ms small replies would wait.
constexpr unsigned char kLatencyMs = kLatencyTimerMs;
// A reply late beyond its line time (a device still busy) is polled for at
// growing intervals up to this, not in a tight loop.
constexpr double kSlowPollMs = 16.0;
constexpr int kStatusBytes = 2;
constexpr int kPacketSize = 64;

// CBUS pin functions in the adapter EEPROM that allow CBUS bit-bang.

bool IsFtdiAdapter(const libusb_device_descriptor& d)
{
    return d.idVendor == kFtdiVendor &&
           std::find(std::begin(kFtdiProducts), std::end(kFtdiProducts), d.idProduct) != std::end(kFtdiProducts);
}

// Claims of this process, whichever driver object makes them: a search's
// claim-and-release probe must not overlap another thread's claim of the same
// adapter, or one of them sees EBUSY and takes the adapter for one that
// another program holds (several adapters at once each search on a thread of
// their own, with a driver of their own).
std::mutex& ClaimLock()
{
    static std::mutex lock;
    return lock;
}

std::uint32_t UsbLocation(libusb_device* dev)
{
    return (static_cast<std::uint32_t>(libusb_get_bus_number(dev)) << 8) | libusb_get_device_address(dev);
}

bool ReadEepromWord(libusb_device_handle* h, std::uint32_t word, std::uint16_t& value)
{
    unsigned char buf[2] = {0, 0};
    const int rc = libusb_control_transfer(h, kRequestTypeVendorIn, kRequestReadEeprom, 0,
                                           static_cast<std::uint16_t>(word), buf, 2, kControlTimeoutMs);
    if (rc != 2) return false;
    // The chip sends the word low byte first.
    value = static_cast<std::uint16_t>(buf[0] | (buf[1] << 8));
    return true;
}

// The adapter's PortId for a message; 0 when the EEPROM does not answer.
unsigned long PortIdForMessage(libusb_device_handle* h)
{
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    if (!ReadEepromWord(h, kPortIdWordHigh, high) || !ReadEepromWord(h, kPortIdWordLow, low)) return 0;
    return static_cast<unsigned long>(PortIdFromWords(high, low));
}
} // namespace

LibFtdiDriver::LibFtdiDriver(Clock& clock, std::function<void(const std::string&)> diagnostics)
    : clock_(clock), diagnostics_(std::move(diagnostics))
{
}

LibFtdiDriver::~LibFtdiDriver()
{
    StopWatch();
    for (auto& p : open_.RemoveAll()) {
        if (p->ctx != nullptr) {
            ftdi_usb_close(p->ctx);
            ftdi_free(p->ctx);
        }
        if (p->query != nullptr) libusb_close(p->query);
        libusb_unref_device(p->dev);
    }
    for (auto* d : devices_) libusb_unref_device(d);
    if (usb_ != nullptr) libusb_exit(usb_);
}

void LibFtdiDriver::Say(const std::string& line)
{
    if (diagnostics_) diagnostics_(line);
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

bool LibFtdiDriver::EnsureUsb()
{
    std::lock_guard lock(usbInit_);
    if (usb_ == nullptr && !usbFailed_) {
        if (libusb_init(&usb_) != 0) {
            usb_ = nullptr;
            usbFailed_ = true;
        } else {
            // libusb's own texts (libusb_strerror) in the program's language;
            // it knows German and falls back to English for the rest.
            libusb_setlocale(CurrentLanguage().c_str());
        }
    }
    return usb_ != nullptr;
}

FtStatus LibFtdiDriver::CreateDeviceInfoList(std::uint32_t& count)
{
    count = 0;
    std::vector<libusb_device*> found;
    if (EnsureUsb()) {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(usb_, &list);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(list[i], &desc) != 0 || !IsFtdiAdapter(desc)) continue;
            found.push_back(libusb_ref_device(list[i]));
        }
        if (n >= 0) libusb_free_device_list(list, 1);
    }
    // No USB access or no bus at all gives an empty list, not an error.
    std::vector<libusb_device*> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(devices_);
        devices_ = std::move(found);
        accessHintGiven_ = false;
        count = static_cast<std::uint32_t>(devices_.size());
    }
    for (auto* d : old) libusb_unref_device(d);
    return ft::OK;
}

FtStatus LibFtdiDriver::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type)
{
    libusb_device* dev = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (index >= devices_.size()) return ft::DEVICE_NOT_FOUND;
        dev = devices_[index];
    }
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(dev, &desc) != 0) return ft::IO_ERROR;
    type = ChipTypeFromBcd(desc.bcdDevice);
    return ft::OK;
}

FtStatus LibFtdiDriver::Open(std::uint32_t index, FtHandle& handle)
{
    handle = 0;
    auto port = std::make_unique<Port>();
    {
        std::lock_guard lock(mutex_);
        if (index >= devices_.size()) return ft::DEVICE_NOT_FOUND;
        port->dev = libusb_ref_device(devices_[index]);
        port->usbLocation = UsbLocation(port->dev);
        if (const auto known = cbusLevels_.find(port->usbLocation); known != cbusLevels_.end())
            port->lastLevels = known->second;
    }
    // A link of this program that was not closed holds the adapter, as the
    // vendor driver would see it.
    bool held = false;
    open_.ForEach([&](const Port& p) { held = held || p.usbLocation == port->usbLocation; });
    if (held) {
        libusb_unref_device(port->dev);
        return ft::DEVICE_NOT_OPENED;
    }
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(port->dev, &desc) == 0) port->chipType = ChipTypeFromBcd(desc.bcdDevice);

    const int rc = libusb_open(port->dev, &port->query);
    if (rc != 0) {
        port->query = nullptr;
        libusb_unref_device(port->dev);
        if (rc == LIBUSB_ERROR_ACCESS) {
            bool first = false;
            {
                std::lock_guard lock(mutex_);
                first = !accessHintGiven_;
                accessHintGiven_ = true;
            }
            if (first)
                Say(Format(Tr("Zugriff auf den USB-Adapter verweigert: die udev-Regel %s "
                              "(aus packaging/, mit dem Paket schon installiert) nach /etc/udev/rules.d/ kopieren, "
                              "der Gruppe plugdev beitreten und neu anmelden").c_str(),
                           kUdevRuleFile));
        }
        return ft::DEVICE_NOT_OPENED;
    }
    // With no kernel driver bound, another libusb program may have claimed
    // the interface: then the adapter is in use, as with the vendor driver.
    // Claiming and releasing at once sends nothing to the chip.
    if (libusb_kernel_driver_active(port->query, 0) == 0) {
        std::lock_guard claiming(ClaimLock());
        const int claim = libusb_claim_interface(port->query, 0);
        if (claim == LIBUSB_ERROR_BUSY) {
            libusb_close(port->query);
            libusb_unref_device(port->dev);
            return ft::DEVICE_NOT_OPENED;
        }
        if (claim == 0) libusb_release_interface(port->query, 0);
    }

    handle = open_.Add(std::move(port));
    return ft::OK;
}

LibFtdiDriver::Port* LibFtdiDriver::Find(FtHandle handle)
{
    Port* p = open_.Find(handle);
    // Every call on a handle starts here: a reason left from an earlier call
    // must not explain this one.
    if (p != nullptr) p->lastError.clear();
    return p;
}

std::string LibFtdiDriver::LastErrorText(FtHandle handle)
{
    const Port* p = open_.Find(handle);
    return p != nullptr ? p->lastError : std::string();
}

FtStatus LibFtdiDriver::FtdiFailed(Port& p, FtStatus status)
{
    const char* text = p.ctx != nullptr ? ftdi_get_error_string(p.ctx) : nullptr;
    p.lastError = text != nullptr ? text : "";
    return status;
}

bool LibFtdiDriver::ClaimSerial(Port& p)
{
    if (p.ctx != nullptr) return true;
    if (p.claimFailed) {
        p.lastError = p.claimError;
        return false;
    }
    ftdi_context* ctx = ftdi_new();
    if (ctx == nullptr) {
        p.claimFailed = true;
        p.claimError = p.lastError = "ftdi_new: out of memory";
        return false;
    }
    // Give the port back to the kernel's serial driver when we close it.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    // The device comes from the driver's own libusb context, which outlives
    // this ftdi context; the ftdi context's own libusb context stays unused.
    // libftdi1 opens a device file of its own. The unclaimed one goes
    // first: libusb tries to reap URBs on every open file of its context
    // after each event, so an idle second file of the adapter costs a round
    // trip through the USB stack per transfer, and it holds a file (under
    // the emulation a scarce one) for nothing.
    if (p.query != nullptr) {
        libusb_close(p.query);
        p.query = nullptr;
    }
    int opened = 0;
    {
        std::lock_guard claiming(ClaimLock());
        opened = ftdi_usb_open_dev(ctx, p.dev);
    }
    if (opened < 0) {
        const char* why = ftdi_get_error_string(ctx);
        p.claimError = p.lastError = why != nullptr ? why : "";
        ftdi_free(ctx);
        p.claimFailed = true;
        // The port ID stays readable, as it was before the claim.
        if (libusb_open(p.dev, &p.query) != 0) p.query = nullptr;
        return false;
    }
    p.ctx = ctx;
    CheckLatencyTimer(p);
    return true;
}

void LibFtdiDriver::CheckLatencyTimer(Port& p)
{
    unsigned char latency = 0;
    const bool set = ftdi_set_latency_timer(p.ctx, kLatencyMs) == 0;
    const bool read = ftdi_get_latency_timer(p.ctx, &latency) == 0;
    if (set && read && latency == kLatencyMs) return;
    {
        std::lock_guard lock(mutex_);
        if (latencyHintGiven_) return;
        latencyHintGiven_ = true;
    }
    // Every answer then waits in the chip for up to the timer's period.
    const unsigned long port = PortIdForMessage(p.ctx->usb_dev);
    Say(LatencyTimerNote(port, read ? std::optional<unsigned>(latency) : std::nullopt));
}

LibFtdiDriver::Port* LibFtdiDriver::Serial(FtHandle handle)
{
    Port* p = Find(handle);
    if (p == nullptr || !ClaimSerial(*p)) return nullptr;
    return p;
}

FtStatus LibFtdiDriver::Close(FtHandle handle)
{
    const std::unique_ptr<Port> port = open_.Remove(handle);
    if (!port) return ft::INVALID_HANDLE;
    // No bit-mode reset here: the device keeps its supply and mode lines
    // while the link is closed, as it does with the vendor driver.
    int rc = 0;
    if (port->ctx != nullptr) {
        rc = ftdi_usb_close(port->ctx);
        ftdi_free(port->ctx);
    }
    if (port->query != nullptr) libusb_close(port->query);
    libusb_unref_device(port->dev);
    return rc < 0 ? ft::IO_ERROR : ft::OK;
}

FtStatus LibFtdiDriver::ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value)
{
    Port* p = Find(handle);
    if (p == nullptr) return ft::INVALID_HANDLE;
    libusb_device_handle* h = p->ctx != nullptr ? p->ctx->usb_dev : p->query;
    return h != nullptr && ReadEepromWord(h, wordOffset, value) ? ft::OK : ft::EEPROM_READ_FAILED;
}

FtStatus LibFtdiDriver::SetBaudRate(FtHandle handle, std::uint32_t baud)
{
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    // libftdi1 multiplies the rate by four while any bit-bang mode is on,
    // CBUS mode included; the serial line itself runs at the plain rate.
    const unsigned char bitbang = p->ctx->bitbang_enabled;
    p->ctx->bitbang_enabled = 0;
    const int rc = ftdi_set_baudrate(p->ctx, static_cast<int>(baud));
    p->ctx->bitbang_enabled = bitbang;
    if (rc < 0) return FtdiFailed(*p, ft::IO_ERROR);
    if (baud > 0) p->byteMs = 10000.0 / baud;
    return ft::OK;
}

FtStatus LibFtdiDriver::SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                               std::uint8_t stopBits, std::uint8_t parity)
{
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    const auto bits = wordLength == 7 ? BITS_7 : BITS_8;
    const auto stop = stopBits == 2 ? STOP_BIT_2 : (stopBits == 1 ? STOP_BIT_15 : STOP_BIT_1);
    const auto par = parity <= static_cast<int>(SPACE) ? static_cast<ftdi_parity_type>(parity) : NONE;
    return ftdi_set_line_property(p->ctx, bits, stop, par) < 0 ? FtdiFailed(*p, ft::IO_ERROR) : ft::OK;
}

FtStatus LibFtdiDriver::SetFlowControl(FtHandle handle, std::uint16_t flow)
{
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    const int mode = flow == 0 ? SIO_DISABLE_FLOW_CTRL : flow;
    return ftdi_setflowctrl(p->ctx, mode) < 0 ? FtdiFailed(*p, ft::IO_ERROR) : ft::OK;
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
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    const int rc = ftdi_write_data(p->ctx, data, static_cast<int>(count));
    if (rc < 0) return FtdiFailed(*p, ft::IO_ERROR);
    written = static_cast<std::uint32_t>(rc);
    p->txEndMs = std::max(clock_.NowMs(), p->txEndMs) + written * p->byteMs;
    return ft::OK;
}

// One bulk IN transfer, taken apart into its packets. libftdi1's
// ftdi_read_data would drop the status bytes that lead each packet, and with
// them the line status. Bytes beyond count wait in early for the next read;
// a packet with a line error marks the read damaged and its bytes are
// dropped. A libusb time-out is no failure: it just brought nothing (or
// part, which is kept).
FtStatus LibFtdiDriver::InTransfer(Port& p, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got,
                                   bool& damaged, unsigned timeoutMs)
{
    const int packet = p.ctx->max_packet_size > kStatusBytes ? static_cast<int>(p.ctx->max_packet_size) : kPacketSize;
    const int payload = packet - kStatusBytes;
    const int wanted = static_cast<int>(count - std::min(got, count));
    const int packets = std::max(1, (wanted + payload - 1) / payload);
    p.raw.resize(static_cast<std::size_t>(packets * packet));
    int moved = 0;
    const int rc = libusb_bulk_transfer(p.ctx->usb_dev, static_cast<unsigned char>(p.ctx->out_ep), p.raw.data(),
                                        static_cast<int>(p.raw.size()), &moved, timeoutMs);
    if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) {
        p.lastError = libusb_strerror(rc);
        return ft::IO_ERROR;
    }
    for (int at = 0; at < moved; at += packet) {
        const int n = std::min(packet, moved - at);
        if (n < kStatusBytes) break;
        if (p.raw[static_cast<std::size_t>(at + 1)] & line::kErrors) damaged = true;
        if (damaged) continue;
        for (int i = kStatusBytes; i < n; ++i) {
            const std::uint8_t b = p.raw[static_cast<std::size_t>(at + i)];
            if (got < count) buffer[got++] = b;
            else p.early.push_back(b);
        }
    }
    return ft::OK;
}

FtStatus LibFtdiDriver::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count,
                             std::uint32_t& got)
{
    got = 0;
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    const std::size_t kept = std::min<std::size_t>(count, p->early.size());
    std::copy_n(p->early.begin(), kept, buffer);
    p->early.erase(p->early.begin(), p->early.begin() + static_cast<std::ptrdiff_t>(kept));
    got = static_cast<std::uint32_t>(kept);
    if (got >= count) return ft::OK;

    // The rest cannot be here before our own bytes have left and the answer
    // has come byte by byte. Once our bytes are out and nothing tells where
    // the answer stands, one transfer first takes what is already there (it
    // may have begun during an earlier read), so the wait counts only the
    // bytes still missing, less the one that may be half received. A
    // transfer that brings part of the answer sets the next wait the same
    // way. Past that wait the transfers go back to back (the chip paces them
    // at its latency timer) for two more byte times, then at growing
    // intervals, so a late or missing answer costs few transfers. Every
    // transfer is a round trip through the USB stack, which is what polling
    // many adapters costs. Nothing waits past the read time-out, libusb's
    // own time-out included.
    const double start = clock_.NowMs();
    const double deadline = start + p->readTimeoutMs;
    const auto transfer = [&](bool& damaged) {
        const double left = deadline - clock_.NowMs();
        return InTransfer(*p, buffer, count, got, damaged, left > 1.0 ? static_cast<unsigned>(left) : 1u);
    };
    bool damaged = false;
    // An answer that goes on from the bytes of the previous read (a reply
    // after its echo) comes at the line's rate behind them; without this
    // bound the wait below may end a byte early, and the byte then costs a
    // whole latency period. Bytes kept in early belong to the same stream.
    const double streamDue = p->rxDueMs + count * p->byteMs;
    p->rxDueMs = -std::numeric_limits<double>::infinity();
    double expected = std::max(p->txEndMs + (count - got) * p->byteMs, streamDue);
    if (start >= p->txEndMs && streamDue <= start) {
        if (transfer(damaged) != ft::OK) return ft::IO_ERROR;
        if (got >= count && !damaged) {
            p->rxDueMs = std::min(expected, clock_.NowMs());
            return ft::OK;
        }
        expected = std::max(clock_.NowMs() + (count - std::min(got, count) - 1) * p->byteMs, streamDue);
    }
    double backToBackUntil = expected + 2 * p->byteMs;
    double pollMs = kLatencyMs;
    clock_.SleepUntilMs(std::min(expected, deadline));
    for (;;) {
        const std::uint32_t before = got;
        if (transfer(damaged) != ft::OK) {
            if (damaged) got = 0;
            return ft::IO_ERROR;
        }
        if (got >= count && !damaged) break;
        const double now = clock_.NowMs();
        if (now >= deadline) break;
        const std::uint32_t missing = count - std::min(got, count);
        if (!damaged && got > before && missing > 1) {
            expected = now + (missing - 1) * p->byteMs;
            backToBackUntil = expected + 2 * p->byteMs;
            pollMs = kLatencyMs;
            clock_.SleepUntilMs(std::min(expected, deadline));
            continue;
        }
        if (now >= backToBackUntil) {
            clock_.SleepMs(std::min(pollMs, deadline - now));
            pollMs = std::min(pollMs * 2, kSlowPollMs);
        }
    }
    // A byte received with a line error is no answer, and what came with or
    // after it is not either: the read ends as one that got none.
    if (damaged) {
        got = 0;
        p->early.clear();
    } else if (got >= count) {
        p->rxDueMs = std::min(expected, clock_.NowMs());
    }
    return ft::OK;
}

FtStatus LibFtdiDriver::GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                                  std::uint32_t& events)
{
    rxQueue = txQueue = events = 0;
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    unsigned short status = 0;
    if (ftdi_poll_modem_status(p->ctx, &status) < 0) return FtdiFailed(*p, ft::IO_ERROR);
    txQueue = (status & kTransmitterEmpty) ? 0 : 1;
    return ft::OK;
}

FtStatus LibFtdiDriver::Purge(FtHandle handle, std::uint32_t mask)
{
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    int rc = 0;
    if ((mask & (ft::PURGE_RX | ft::PURGE_TX)) == (ft::PURGE_RX | ft::PURGE_TX))
        rc = ftdi_tcioflush(p->ctx);
    else if (mask & ft::PURGE_RX)
        rc = ftdi_tciflush(p->ctx);
    else if (mask & ft::PURGE_TX)
        rc = ftdi_tcoflush(p->ctx);
    if (mask & ft::PURGE_RX) {
        p->early.clear();
        p->rxDueMs = -std::numeric_limits<double>::infinity();
    }
    return rc < 0 ? FtdiFailed(*p, ft::IO_ERROR) : ft::OK;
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
    if (!ClaimSerial(*p)) return ft::DEVICE_NOT_OPENED;
    unsigned char pins = 0;
    if (ftdi_read_pins(p->ctx, &pins) < 0) return FtdiFailed(*p, ft::IO_ERROR);
    levels = static_cast<std::uint8_t>(pins & 0x0F);
    return ft::OK;
}

void LibFtdiDriver::CheckCbusFunctions(Port& p)
{
    // Once per link: CBUS bit-bang only drives pins that the adapter's EEPROM
    // sets to I/O mode; otherwise the device never powers up and nothing
    // answers, which no later message could explain.
    p.cbusChecked = true;
    const std::uint32_t word = CbusFunctionWord(p.chipType);
    std::uint16_t functions = 0;
    if (word == 0 || !ReadEepromWord(p.ctx->usb_dev, word, functions)) return;
    if (CbusPinsAreIo(p.chipType, functions)) return;
    const char* fix = p.chipType == ft::DEVICE_232R ? "cbus2=IOMODE cbus3=IOMODE" : "cbusx2=IOMODE cbusx3=IOMODE";
    Say(Format(Tr("Adapter %lu: CBUS2/CBUS3 sind im Adapter-EEPROM keine I/O-Pins (Wort 0x%02X = 0x%04X), "
                  "so wird der Taster weder versorgt noch in den Befehlsmodus gesetzt; mit ftdi_eeprom "
                  "(Paket ftdi-eeprom) %s schreiben, siehe README")
                   .c_str(),
               PortIdForMessage(p.ctx->usb_dev), static_cast<unsigned>(word),
               static_cast<unsigned>(functions), fix));
}

FtStatus LibFtdiDriver::SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode)
{
    Port* p = Serial(handle);
    if (p == nullptr) return ft::DEVICE_NOT_OPENED;
    if (ftdi_set_bitmode(p->ctx, mask, mode) < 0) return FtdiFailed(*p, ft::IO_ERROR);
    p->cbusMode = (mode == ft::BITMODE_CBUS_BITBANG);
    p->lastLevels = static_cast<std::uint8_t>(mask & 0x0F);
    {
        std::lock_guard lock(mutex_);
        cbusLevels_[p->usbLocation] = p->lastLevels;
    }
    if (p->cbusMode && !p->cbusChecked) CheckCbusFunctions(*p);
    return ft::OK;
}

void LibFtdiDriver::HandleEvents()
{
    // The serial links' synchronous transfers wait for their completion in
    // libusb's event handling too: while this thread holds the event lock
    // they sleep on libusb's event waiters and are woken as soon as it has
    // handled their completion, so neither side starves the other. The short
    // time-out only bounds how long a stop waits.
    timeval tick{0, 100 * 1000};
    while (!stopEvents_) {
        libusb_handle_events_timeout_completed(usb_, &tick, nullptr);
        if (!deviceChanged_.exchange(false)) continue;
        std::function<void()> changed;
        {
            std::lock_guard lock(watchMutex_);
            changed = changed_;
        }
        if (changed) changed();
    }
}

void LibFtdiDriver::StopWatch()
{
    if (!events_.joinable()) return;
    stopEvents_ = true;
    // Deregistering wakes the event thread's wait as well.
    for (const int h : hotplugHandles_) libusb_hotplug_deregister_callback(usb_, h);
    hotplugHandles_.clear();
    events_.join();
    stopEvents_ = false;
    deviceChanged_ = false;
}

bool LibFtdiDriver::WatchDeviceChanges(std::function<void()> changed)
{
    std::lock_guard control(watchControl_);
    if (!changed) {
        {
            std::lock_guard lock(watchMutex_);
            changed_ = nullptr;
        }
        // From inside the callback the thread cannot join itself: it goes
        // on idle, without a callback, until the next stop or the end.
        if (std::this_thread::get_id() != events_.get_id()) StopWatch();
        return false;
    }
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0 || !EnsureUsb()) return false;
    {
        std::lock_guard lock(watchMutex_);
        changed_ = std::move(changed);
    }
    if (events_.joinable()) return true;
    // Inside libusb's event handling: only note it. The caller's callback
    // runs once handling returns, so it may search and open adapters (libusb
    // must not be asked for transfers from inside its own callbacks).
    const libusb_hotplug_callback_fn noted = [](libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
        static_cast<LibFtdiDriver*>(self)->deviceChanged_ = true;
        return 0; // stay registered
    };
    // Only the chips the tool works with; the other FTDI ids would only wake
    // the caller for adapters it skips.
    for (const std::uint16_t product : {std::uint16_t{0x6001}, std::uint16_t{0x6015}}) {
        int handle = 0;
        const int rc = libusb_hotplug_register_callback(
            usb_, static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            static_cast<libusb_hotplug_flag>(0), kFtdiVendor, product, LIBUSB_HOTPLUG_MATCH_ANY, noted, this,
            &handle);
        if (rc != LIBUSB_SUCCESS) {
            for (const int h : hotplugHandles_) libusb_hotplug_deregister_callback(usb_, h);
            hotplugHandles_.clear();
            std::lock_guard lock(watchMutex_);
            changed_ = nullptr;
            return false;
        }
        hotplugHandles_.push_back(handle);
    }
    events_ = std::thread([this] { HandleEvents(); });
    return true;
}

} // namespace vorlo
