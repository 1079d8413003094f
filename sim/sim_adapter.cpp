#include "sim/sim_adapter.h"

#include "link/cbus_functions.h"
#include "link/line_status.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlo::sim {

namespace {
constexpr std::uint32_t kDeviceBaud = 2400;
constexpr std::uint32_t kDefaultReadTimeoutMs = 1500;
constexpr std::uint8_t kPowerPin = 0x04; // CBUS2
constexpr std::uint8_t kModePin = 0x08;  // CBUS3
constexpr std::uint8_t kBitModeReset = 0x00;
constexpr std::uint8_t kBitModeCbus = 0x20;
} // namespace

SimAdapter::SimAdapter(const AdapterSetup& setup, Clock& clock)
    : setup_(setup), clock_(clock), levels_(static_cast<std::uint8_t>(setup.cbusLevels & 0x0F))
{
    if (setup_.device) {
        own_ = std::make_unique<SimDevice>(*setup_.device);
        device_ = own_.get();
        // The supply comes with the adapter.
        const double poweredAt = std::max(clock_.NowMs(), setup_.plugAtMs.value_or(0.0));
        if (levels_ & kPowerPin) device_->PowerOn(poweredAt, (levels_ & kModePin) != 0);
    }
    CatchUpEvents(clock_.NowMs());
}

double SimAdapter::NextUnitEventMs() const
{
    constexpr double kNever = std::numeric_limits<double>::infinity();
    if (unit_) {
        const auto& removeAt = setup_.units[nextUnit_ - 1].removeAtMs;
        return removeAt ? *removeAt : kNever;
    }
    return nextUnit_ < setup_.units.size() ? setup_.units[nextUnit_].insertAtMs : kNever;
}

double SimAdapter::ByteMs() const
{
    const std::uint32_t bits = 1u + wordLength_ + (parity_ != 0 ? 1u : 0u) + (stopBits_ == 0 ? 1u : 2u);
    return ByteTimeMs(baud_, bits);
}

// The device talks 2400 8N1 only; anything else reaches it as framing noise,
// which it ignores.
bool SimAdapter::LineMatchesDevice() const
{
    return baud_ == kDeviceBaud && wordLength_ == 8 && stopBits_ == 0 && parity_ == 0;
}

void SimAdapter::AdvanceTo(double t)
{
    while (!toDevice_.Bytes().empty() && toDevice_.Bytes().front().arrivalMs <= t) {
        // A byte reaches whatever device is in the fixture when it arrives;
        // a replug on the way empties the line.
        CatchUpEvents(toDevice_.Bytes().front().arrivalMs);
        if (toDevice_.Bytes().empty()) break;
        // Stray bytes take their place on the return line in time order.
        InjectStrayBytesUpTo(toDevice_.Bytes().front().arrivalMs);
        DeliverNextByte();
    }
    CatchUpEvents(t);
    InjectStrayBytesUpTo(t);
}

void SimAdapter::CatchUpEvents(double t)
{
    constexpr double kNever = std::numeric_limits<double>::infinity();
    for (;;) {
        const double replugAt = !replugged_ && setup_.replugAtMs ? *setup_.replugAtMs : kNever;
        const double unitAt = NextUnitEventMs();
        if (std::min(replugAt, unitAt) > t) return;
        // At one moment the replug comes first: a unit put into a fixture
        // just as its adapter comes back gets the fresh lines.
        if (replugAt <= unitAt) {
            CatchUpReplug(replugAt);
            continue;
        }
        if (!unit_) {
            unit_ = std::make_unique<SimDevice>(setup_.units[nextUnit_++].device);
            SwitchDevice(unit_.get(), unitAt);
        } else {
            SwitchDevice(own_.get(), unitAt);
            unit_.reset();
        }
    }
}

// One device leaves the fixture and another (or nothing) takes its place.
// The leaving one loses its supply, so what it had not begun to send never
// comes; the arriving one gets the supply as the CBUS lines stand, exactly
// as if they had just switched it on.
void SimAdapter::SwitchDevice(SimDevice* next, double t)
{
    if (device_ != nullptr) {
        device_->PowerOff();
        toHost_.DropNotStartedBy(t);
    }
    device_ = next;
    if (device_ != nullptr && (levels_ & kPowerPin)) device_->PowerOn(t, (levels_ & kModePin) != 0);
}

void SimAdapter::InjectStrayBytesUpTo(double t)
{
    const auto& stray = setup_.strayBytes;
    for (; nextStray_ < stray.size() && stray[nextStray_].atMs <= t; ++nextStray_)
        for (const auto b : stray[nextStray_].bytes) SendToHost(b, stray[nextStray_].atMs, std::nullopt);
}

void SimAdapter::SendToHost(std::uint8_t value, double notBeforeMs, const std::optional<std::uint32_t>& block)
{
    ++receivedBytes_;
    lineErrorUsed_.resize(setup_.lineErrors.size(), false);
    std::uint8_t error = 0;
    for (std::size_t i = 0; i < setup_.lineErrors.size(); ++i) {
        const LineError& e = setup_.lineErrors[i];
        const bool hit = (e.byte && *e.byte == receivedBytes_) || (e.block && block && *e.block == *block && !lineErrorUsed_[i]);
        if (!hit) continue;
        lineErrorUsed_[i] = true;
        switch (e.kind) {
        case LineErrorKind::Break:
            // The line held low: a zero byte that never saw its stop bit.
            value = 0x00;
            error |= line::kBreak | line::kFramingError;
            break;
        case LineErrorKind::Framing: error |= line::kFramingError; break;
        case LineErrorKind::Parity: error |= line::kParityError; break;
        case LineErrorKind::Overrun: error |= line::kOverrun; break;
        }
    }
    toHost_.Send(value, notBeforeMs, ByteMs(), error);
}

// Plugged back in: the chip starts afresh (line settings, CBUS levels from
// its EEPROM defaults), and the device, whose supply went with the adapter,
// starts again from those levels. Nothing of the old plugging survives.
void SimAdapter::CatchUpReplug(double now)
{
    if (replugged_ || !setup_.replugAtMs || now < *setup_.replugAtMs) return;
    replugged_ = true;
    const double at = *setup_.replugAtMs;
    open_ = false;
    toDevice_.Bytes().clear();
    toHost_.Bytes().clear();
    stuckTx_ = 0;
    baud_ = 9600;
    wordLength_ = 8;
    stopBits_ = 0;
    parity_ = 0;
    readTimeoutMs_ = kDefaultReadTimeoutMs;
    levels_ = static_cast<std::uint8_t>(setup_.cbusLevels & 0x0F);
    if (device_) {
        device_->PowerOff();
        if (levels_ & kPowerPin) device_->PowerOn(at, (levels_ & kModePin) != 0);
    }
}

void SimAdapter::DeliverNextByte()
{
    const TimedByte b = toDevice_.Bytes().front();
    toDevice_.Bytes().pop_front();
    if (!device_ || !LineMatchesDevice()) return;
    Emit(device_->Receive(b.value, b.arrivalMs));
}

void SimAdapter::Emit(std::vector<Emission> out)
{
    for (const auto& e : out) {
        if (e.bytes.empty()) continue;
        const double start = std::max(e.notBeforeMs, toHost_.FreeAtMs() + e.pauseMs);
        for (const auto b : e.bytes) SendToHost(b, start, e.firstAnswerToBlock);
    }
}

FtStatus SimAdapter::Open()
{
    const double now = clock_.NowMs();
    AdvanceTo(now);
    if (setup_.heldOpenElsewhere || setup_.noAccessRights || open_) return ft::DEVICE_NOT_OPENED;
    // Whatever came in while nobody had the port open is gone.
    toHost_.DropArrivedBy(now);
    baud_ = 9600;
    wordLength_ = 8;
    stopBits_ = 0;
    parity_ = 0;
    readTimeoutMs_ = kDefaultReadTimeoutMs;
    open_ = true;
    return ft::OK;
}

FtStatus SimAdapter::ReadEE(std::uint32_t word, std::uint16_t& value) const
{
    if (setup_.eepromReadFails) return ft::EEPROM_READ_FAILED;
    if (word > 0xFF) return ft::INVALID_PARAMETER;
    const auto it = setup_.eepromWords.find(word);
    value = it == setup_.eepromWords.end() ? 0xFFFF : it->second;
    return ft::OK;
}

FtStatus SimAdapter::SetBaudRate(std::uint32_t baud)
{
    if (baud == 0) return ft::INVALID_PARAMETER;
    AdvanceTo(clock_.NowMs());
    baud_ = baud;
    return ft::OK;
}

FtStatus SimAdapter::SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity)
{
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return ft::INVALID_PARAMETER;
    AdvanceTo(clock_.NowMs());
    wordLength_ = wordLength;
    stopBits_ = stopBits;
    parity_ = parity;
    return ft::OK;
}

FtStatus SimAdapter::SetFlowControl(std::uint16_t) { return ft::OK; }

FtStatus SimAdapter::SetTimeouts(std::uint32_t readMs, std::uint32_t)
{
    // 0 would mean "wait for ever" to the real driver; a simulator that can
    // hang a test is worse than one that differs here, so 0 keeps the default.
    readTimeoutMs_ = readMs == 0 ? kDefaultReadTimeoutMs : readMs;
    return ft::OK;
}

FtStatus SimAdapter::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    if (count > 0 && data == nullptr) return ft::INVALID_PARAMETER;
    ++writeCalls_;
    std::uint32_t accepted = count;
    FtStatus status = ft::OK;
    for (const auto& s : setup_.shortWrites)
        if (s.call == writeCalls_) accepted = std::min(count, s.accepted);
    for (const auto& e : setup_.writeErrors) {
        if (e.call != writeCalls_) continue;
        accepted = std::min(count, e.accepted);
        status = ft::IO_ERROR;
    }

    const double now = clock_.NowMs();
    AdvanceTo(now);
    if (setup_.txNeverDrains) {
        // Taken, but the chip never gets them out.
        stuckTx_ += accepted;
    } else {
        for (std::uint32_t i = 0; i < accepted; ++i) toDevice_.Send(data[i], now, ByteMs());
    }
    written = accepted;
    return status;
}

FtStatus SimAdapter::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got, std::uint8_t* lineErrors)
{
    got = 0;
    if (count == 0) return ft::OK;
    if (buffer == nullptr) return ft::INVALID_PARAMETER;

    const double start = clock_.NowMs();
    AdvanceTo(start);
    // The caller is blocked until the count-th byte arrives or the time-out
    // passes, so every host byte that reaches the device before then can be
    // handed over now; the device's answers only ever queue up behind what
    // is already on the return line.
    const double deadline = start + readTimeoutMs_;
    double returnAt = deadline;
    // Stray bytes that turn up meanwhile join the return line in time order.
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // Bytes the chip no longer hands over (it stopped answering IN requests)
    // never reach the caller.
    const double stopAt = setup_.inStopsAtMs ? *setup_.inStopsAtMs : kNever;
    for (;;) {
        // Worked out afresh each round: a unit taken out meanwhile takes with
        // it the bytes it had not begun to send.
        returnAt = deadline;
        const auto& rx = toHost_.Bytes();
        // A byte received with a line error is no answer: a read that meets
        // one runs to its time-out, as the drivers' reads do.
        if (rx.size() >= count && rx[count - 1].arrivalMs < stopAt) {
            bool damaged = false;
            for (std::uint32_t i = 0; i < count && !damaged && lineErrors == nullptr; ++i)
                damaged = (rx[i].lineError & line::kErrors) != 0;
            if (!damaged) returnAt = std::min(returnAt, rx[count - 1].arrivalMs);
        }
        const double nextToDevice = toDevice_.Bytes().empty() ? kNever : toDevice_.Bytes().front().arrivalMs;
        const double nextStray =
            nextStray_ < setup_.strayBytes.size() ? setup_.strayBytes[nextStray_].atMs : kNever;
        // A unit coming or going; a pull of the adapter ends the read first.
        double nextEvent = NextUnitEventMs();
        if (setup_.unplugAtMs && *setup_.unplugAtMs >= start && nextEvent >= *setup_.unplugAtMs) nextEvent = kNever;
        if (std::min({nextToDevice, nextStray, nextEvent}) > returnAt) break;
        if (nextEvent <= std::min(nextToDevice, nextStray)) CatchUpEvents(nextEvent);
        else if (nextStray <= nextToDevice) InjectStrayBytesUpTo(nextStray);
        else DeliverNextByte();
    }

    FtStatus status = ft::OK;
    double deliverBy = returnAt;
    if (setup_.unplugAtMs && *setup_.unplugAtMs <= returnAt && *setup_.unplugAtMs >= start) {
        // Pulled while waiting: the bytes that came before are handed over,
        // the call fails at the moment of the pull.
        returnAt = std::max(start, *setup_.unplugAtMs);
        deliverBy = std::nextafter(*setup_.unplugAtMs, start - 1.0);
        status = ft::IO_ERROR;
    }
    clock_.SleepUntilMs(returnAt);

    deliverBy = std::min(deliverBy, std::nextafter(stopAt, -kNever));
    const std::size_t arrived = toHost_.ArrivedBy(deliverBy);
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, arrived));
    bool damaged = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t error = toHost_.Bytes()[i].lineError & line::kErrors;
        if (lineErrors != nullptr) *lineErrors |= error;
        else damaged = damaged || error != 0;
    }
    if (damaged) {
        // Everything that came up to the time-out goes with the damaged byte.
        for (std::size_t i = 0; i < arrived; ++i) toHost_.Bytes().pop_front();
        return status;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        buffer[i] = toHost_.Bytes().front().value;
        toHost_.Bytes().pop_front();
    }
    got = n;
    return status;
}

std::vector<TimedByte> SimAdapter::Received(std::size_t max)
{
    const double now = clock_.NowMs();
    AdvanceTo(now);
    const std::size_t n = std::min(max, toHost_.ArrivedBy(now));
    return {toHost_.Bytes().begin(), toHost_.Bytes().begin() + static_cast<std::ptrdiff_t>(n)};
}

void SimAdapter::HandOver(std::size_t n)
{
    for (; n > 0 && !toHost_.Bytes().empty(); --n) toHost_.Bytes().pop_front();
}

FtStatus SimAdapter::GetStatus(std::uint32_t& rxQueue, std::uint32_t& txQueue)
{
    const double now = clock_.NowMs();
    AdvanceTo(now);
    rxQueue = static_cast<std::uint32_t>(toHost_.ArrivedBy(now));
    txQueue = static_cast<std::uint32_t>(toDevice_.Bytes().size()) + stuckTx_;
    return ft::OK;
}

FtStatus SimAdapter::Purge(std::uint32_t mask)
{
    if (mask & ~(ft::PURGE_RX | ft::PURGE_TX)) return ft::INVALID_PARAMETER;
    const double now = clock_.NowMs();
    AdvanceTo(now);
    if (mask & ft::PURGE_RX) toHost_.DropArrivedBy(now);
    if (mask & ft::PURGE_TX) toDevice_.DropNotStartedBy(now);
    return ft::OK;
}

FtStatus SimAdapter::GetBitMode(std::uint8_t& levels)
{
    if (setup_.bitModeFails) return ft::OTHER_ERROR;
    levels = levels_;
    return ft::OK;
}

FtStatus SimAdapter::SetBitMode(std::uint8_t mask, std::uint8_t mode)
{
    if (setup_.bitModeFails) return ft::OTHER_ERROR;
    if (mode == kBitModeReset) return ft::OK; // the pins keep their levels
    if (mode != kBitModeCbus) return ft::INVALID_PARAMETER;

    const double now = clock_.NowMs();
    AdvanceTo(now);
    // Pins set as inputs float up to high through the chip's pull-ups.
    const auto inputs = static_cast<std::uint8_t>(~(mask >> 4) & 0x0F);
    auto levels = static_cast<std::uint8_t>((mask & 0x0F) | inputs);
    // CBUS2/CBUS3 follow bit-bang only when the adapter's EEPROM makes them
    // I/O pins; a scenario that leaves the word out has a prepared adapter.
    const std::uint32_t word = CbusFunctionWord(setup_.chipType);
    if (const auto it = setup_.eepromWords.find(word);
        word != 0 && it != setup_.eepromWords.end() && !CbusPinsAreIo(setup_.chipType, it->second))
        levels = static_cast<std::uint8_t>((levels & ~(kPowerPin | kModePin)) | (levels_ & (kPowerPin | kModePin)));
    const bool wasPowered = (levels_ & kPowerPin) != 0;
    const bool powered = (levels & kPowerPin) != 0;
    levels_ = levels;
    if (!device_ || wasPowered == powered) return ft::OK;
    if (powered) {
        device_->PowerOn(now, (levels & kModePin) != 0);
    } else {
        device_->PowerOff();
        toHost_.DropNotStartedBy(now);
    }
    return ft::OK;
}

SimDevice* SimAdapter::Device()
{
    AdvanceTo(clock_.NowMs());
    return device_;
}

SimDevice* SimAdapter::OwnDevice()
{
    AdvanceTo(clock_.NowMs());
    return own_.get();
}

} // namespace vorlo::sim
