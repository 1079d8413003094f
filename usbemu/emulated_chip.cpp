/*
 * Answers USB control and bulk transfers as an FTDI chip would, backed by a simulated adapter.
 * Control requests are split by type into standard and vendor ones; the vendor ones are mapped to
 * adapter calls, and a refused one ends as a stall. BulkOut passes bytes to the adapter, and
 * BulkIn wraps received bytes in packets with status bytes. InReady and InDueMs tell when an IN
 * transfer may complete, from the latency set by a vendor request and the time BulkIn last ran.
 */
#include "usbemu/emulated_chip.h"

#include "link/cbus_functions.h"
#include "usbemu/ftdi_requests.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace vorlo::usbemu {

namespace {
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kGetStatus = 0x00;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetConfiguration = 0x08;
constexpr std::uint8_t kDescriptorDevice = 1;
constexpr std::uint8_t kDescriptorConfig = 2;
constexpr std::size_t kDeviceDescriptorLength = 18;

Completion Stall() { return Completion{EPIPE, {}, 0}; }
Completion Done() { return Completion{}; }
Completion Answer(std::vector<std::uint8_t> data, std::uint16_t wanted)
{
    // A device may send less than the host asked for but never more, so a 32-byte answer to a
    // 9-byte request is cut to 9.
    if (data.size() > wanted) data.resize(wanted);
    Completion c;
    c.actualLength = static_cast<std::uint32_t>(data.size());
    c.data = std::move(data);
    return c;
}
Completion FromStatus(FtStatus st) { return st == ft::OK ? Done() : Stall(); }

// What a prepared adapter holds in its CBUS function word when the scenario
// does not say: CBUS2 and CBUS3 in I/O mode.
std::uint16_t PreparedCbusWord(std::uint32_t chipType)
{
    return chipType == ft::DEVICE_X_SERIES ? 0x0808 : 0xAA00;
}
} // namespace

EmulatedChip::EmulatedChip(sim::SimAdapter& adapter, Clock& clock, std::vector<std::uint8_t> descriptors)
    : adapter_(adapter), clock_(clock), descriptors_(std::move(descriptors))
{
}

int EmulatedChip::Claim(const void* owner)
{
    // A second claim by the holder succeeds without opening the port again.
    if (claimedBy_ == owner) return 0;
    if (claimedBy_ != nullptr) return EBUSY;
    // Opening the simulated port stands for the interface becoming ours: it
    // fails for an adapter another program holds.
    if (adapter_.Open() != ft::OK) return EBUSY;
    claimedBy_ = owner;
    return 0;
}

void EmulatedChip::Release(const void* owner)
{
    // Another owner's release is ignored, so it cannot close the port under the holder.
    if (claimedBy_ != owner) return;
    claimedBy_ = nullptr;
    adapter_.Close();
}

bool EmulatedChip::TransmitterEmpty()
{
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    adapter_.GetStatus(rx, tx);
    return tx == 0;
}

std::uint16_t EmulatedChip::EepromWord(std::uint32_t word, bool& ok) const
{
    std::uint16_t v = 0;
    ok = adapter_.ReadEE(word, v) == ft::OK;
    const auto& setup = adapter_.Setup();
    const std::uint32_t cbusWord = CbusFunctionWord(setup.chipType);
    // A word the scenario sets wins; the default steps in only for the CBUS word, and 0 means the
    // chip type has none.
    if (ok && word == cbusWord && cbusWord != 0 && !setup.eepromWords.count(word))
        v = PreparedCbusWord(setup.chipType);
    return v;
}

Completion EmulatedChip::Control(const Setup& s, const std::uint8_t*)
{
    // Direction and recipient bits are masked off, so 0xC0 and 0x40 both count as vendor requests.
    switch (s.requestType & kTypeMask) {
    case kTypeStandard: return Standard(s);
    case kTypeVendor: return Vendor(s);
    default: return Stall();
    }
}

Completion EmulatedChip::Standard(const Setup& s)
{
    if (s.request == kGetStatus) return Answer({0x00, 0x00}, s.length);
    if (s.request == kGetConfiguration) return Answer({0x01}, s.length);
    if (s.request != kGetDescriptor) return Done(); // SET_CONFIGURATION and the like
    // descriptors_ holds the 18-byte device descriptor first and the configuration after it; the
    // type is the high byte of value, so 0x0200 asks for the configuration.
    const std::uint8_t type = static_cast<std::uint8_t>(s.value >> 8);
    if (type == kDescriptorDevice && descriptors_.size() >= kDeviceDescriptorLength)
        return Answer({descriptors_.begin(), descriptors_.begin() + kDeviceDescriptorLength}, s.length);
    if (type == kDescriptorConfig && descriptors_.size() > kDeviceDescriptorLength)
        return Answer({descriptors_.begin() + kDeviceDescriptorLength, descriptors_.end()}, s.length);
    return Stall(); // no string descriptors
}

Completion EmulatedChip::Vendor(const Setup& s)
{
    switch (s.request) {
    case sio::kReset:
        if (s.value == sio::kResetSio) return FromStatus(adapter_.Purge(ft::PURGE_RX | ft::PURGE_TX));
        if (s.value == sio::kPurgeHostToLine) return FromStatus(adapter_.Purge(ft::PURGE_TX));
        if (s.value == sio::kPurgeLineToHost) return FromStatus(adapter_.Purge(ft::PURGE_RX));
        return Stall();
    case sio::kModemCtrl:
    case sio::kSetEventChar:
    case sio::kSetErrorChar: return Done();
    // The low byte of index carries the port, not the flow mode, so it is masked off.
    case sio::kSetFlowCtrl: return FromStatus(adapter_.SetFlowControl(static_cast<std::uint16_t>(s.index & 0xFF00)));
    case sio::kSetBaudRate: {
        // The divisor is spread over value and index; a pair that yields no rate stalls before the
        // adapter is touched.
        const auto rate = BaudFromDivisor(s.value, s.index);
        if (!rate) return Stall();
        return FromStatus(adapter_.SetBaudRate(LineBaud(*rate)));
    }
    case sio::kSetData: {
        const auto d = DecodeDataCharacteristics(s.value);
        if (!d) return Stall();
        return FromStatus(adapter_.SetDataCharacteristics(d->wordLength, d->stopBits, d->parity));
    }
    case sio::kPollModemStatus:
        return Answer({ModemStatusByte(), LineStatusByte(TransmitterEmpty())}, s.length);
    case sio::kSetLatencyTimer:
        // Zero is refused and the former latency stays; InReady and InDueMs use an accepted one at
        // once.
        if ((s.value & 0xFF) == 0) return Stall();
        latencyMs_ = static_cast<std::uint8_t>(s.value & 0xFF);
        return Done();
    case sio::kGetLatencyTimer: return Answer({latencyMs_}, s.length);
    case sio::kSetBitMode:
        return FromStatus(adapter_.SetBitMode(static_cast<std::uint8_t>(s.value & 0xFF),
                                              static_cast<std::uint8_t>(s.value >> 8)));
    case sio::kReadPins: {
        std::uint8_t levels = 0;
        if (adapter_.GetBitMode(levels) != ft::OK) return Stall();
        return Answer({static_cast<std::uint8_t>(levels & 0x0F)}, s.length);
    }
    case sio::kReadEeprom: {
        bool ok = false;
        const std::uint16_t w = EepromWord(s.index, ok);
        if (!ok) return Stall();
        // Low byte first: word 0xAA00 goes out as 00 AA.
        return Answer({static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)}, s.length);
    }
    default: return Stall();
    }
}

Completion EmulatedChip::BulkOut(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t written = 0;
    const FtStatus st = adapter_.Write(data, static_cast<std::uint32_t>(length), written);
    Completion c;
    c.actualLength = written;
    // A bulk OUT transfer cannot end early without an error: a short write
    // of the scenario shows as a transfer that broke off after those bytes.
    if (st != ft::OK || written < length) c.error = EPROTO;
    // A write starts a new exchange, so the counter tells how many IN transfers followed one
    // write.
    inThisExchange_ = 0;
    return c;
}

bool EmulatedChip::InReady(std::size_t length)
{
    const double now = clock_.NowMs();
    if (adapter_.InStoppedAt(now)) return false;
    // The latency runs from the last IN completion: with 16 ms and a completion at 100, the next
    // is ready at 116 even without data. Before that, only enough bytes to fill the transfer make
    // it ready.
    if (now >= lastInMs_ + latencyMs_) return true;
    const std::size_t capacity = PayloadCapacity(length);
    // Without the zero test, a transfer too short for any payload would count as full at once.
    return capacity > 0 && adapter_.Received(capacity).size() >= capacity;
}

double EmulatedChip::InDueMs() const
{
    const double due = lastInMs_ + latencyMs_;
    const auto& stop = adapter_.Setup().inStopsAtMs;
    // An overdue transfer can finish no earlier than now, so the later of the two times is held
    // against the stop: due 116 with a stop at 110 gives infinity.
    if (stop && std::max(due, clock_.NowMs()) >= *stop) return std::numeric_limits<double>::infinity();
    return due;
}

Completion EmulatedChip::BulkIn(std::size_t length)
{
    const double now = clock_.NowMs();
    const std::vector<sim::TimedByte> arrived = adapter_.Received(PayloadCapacity(length));
    std::vector<ReceivedByte> bytes(arrived.size());
    for (std::size_t i = 0; i < arrived.size(); ++i) bytes[i] = {arrived[i].value, arrived[i].lineError};
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    adapter_.GetStatus(rx, tx);
    std::size_t used = 0;
    Completion c;
    c.data = PacketiseIn(bytes, length, tx == 0, used);
    c.actualLength = static_cast<std::uint32_t>(c.data.size());
    // Only the bytes that fitted into packets are handed over; the rest wait for the next
    // transfer.
    adapter_.HandOver(used);
    // The newest byte a completion carries is the one a read was waiting
    // for: how long it lay in the chip is what the host's pacing cost.
    if (used > 0) stats_.longestLagMs = std::max(stats_.longestLagMs, now - arrived[used - 1].arrivalMs);
    // Restarts the latency period that InReady and InDueMs measure.
    lastInMs_ = now;
    ++stats_.transfers;
    stats_.mostInOneExchange = std::max(stats_.mostInOneExchange, ++inThisExchange_);
    return c;
}

} // namespace vorlo::usbemu
