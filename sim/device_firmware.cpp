/*
 * Answers one three-byte register frame as the device does in command mode. HandleFrame checks the
 * sum, classifies the frame, builds the reply, applies the scenario's faults and only then stores
 * a register write. Lasting state lives in the caller's FirmwareContext, and the caller also has
 * to act on enterBootloader.
 */
#include "sim/device_firmware.h"

#include "sim/status_record.h"
#include "sim/switching.h"

#include <limits>

namespace vorlo::sim {

namespace {
// In the register position these two select a read or a command, so a write frame cannot reach
// cells 0xFE and 0xFF.
constexpr std::uint8_t kReadByte = 0xFE;
constexpr std::uint8_t kCommand = 0xFF;

constexpr std::uint8_t kIdentify = 0xF0;
constexpr std::uint8_t kReadVersion = 0x02;
// Same number as kReadByte but in the value position: FE FF reads everything, FF FE reads cell
// 0xFF.
constexpr std::uint8_t kReadAll = 0xFE;
constexpr std::uint8_t kTeachReference = 0xFC;
constexpr std::uint8_t kEnterUpdate = 0xFA;

Identity IdentityOf(const DeviceSetup& setup)
{
    return {setup.firmwareVersion, setup.hardwareId, setup.requiredManagerVersion};
}

std::vector<std::uint8_t> ReadAllReply(FirmwareContext& ctx, double t)
{
    const bool pressed = ActiveAt(ctx.setup.presses, t);
    const Measurements m = Measure(ctx.setup.live, ctx.eeprom, pressed, ctx.noise);
    const std::uint8_t bits = StatusBitsAt(ctx.setup, ctx.eeprom, ctx.startedMs, t);
    // The counter counts actuations of the button over the device's life.
    const auto presses = static_cast<std::uint32_t>(
        BegunBetween(ctx.setup.presses, std::numeric_limits<double>::lowest(), t));
    const auto r = BuildStatusRecord(ctx.eeprom, ctx.setup.counter + presses, m, bits,
                                     IdentityOf(ctx.setup));
    return {r.begin(), r.end()};
}

std::vector<std::uint8_t> TeachReply(FirmwareContext& ctx, double t)
{
    const int speed = ee::ReactionSpeed(ctx.eeprom[ee::Reaction]);
    const bool pressed = ActiveAt(ctx.setup.presses, t);
    const std::uint16_t v = TeachValue(ctx.setup.live, ctx.eeprom, pressed, ctx.noise);
    const auto hi = static_cast<std::uint8_t>(v >> 8);
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    // Each speed has its own word, high byte first: speed 2 writes cells 0x14 and 0x15.
    ctx.eeprom[ee::References + 2 * speed] = hi;
    ctx.eeprom[ee::References + 2 * speed + 1] = lo;
    // A calibration teaches slow, medium, then fast; the fast one closes it.
    if (speed == 0) ctx.eeprom[ee::CalCount] = CountUp(ctx.eeprom[ee::CalCount]);
    return {hi, lo, static_cast<std::uint8_t>(hi + lo)};
}
} // namespace

std::uint8_t CountUp(std::uint8_t cell)
{
    // Must come before the cap, which would turn an erased cell into 254.
    if (cell == 0xFF) return 1;
    return cell >= 0xFE ? 0xFE : static_cast<std::uint8_t>(cell + 1);
}

RequestKind ClassifyFrame(std::uint8_t value, std::uint8_t reg)
{
    if (reg == kReadByte) return RequestKind::ReadByte;
    if (reg != kCommand) return RequestKind::WriteByte;
    switch (value) {
    case kIdentify: return RequestKind::Identify;
    case kReadVersion: return RequestKind::ReadVersion;
    case kReadAll: return RequestKind::ReadAll;
    case kTeachReference: return RequestKind::TeachReference;
    case kEnterUpdate: return RequestKind::EnterUpdate;
    default: return RequestKind::UnknownCommand;
    }
}

FrameResult HandleFrame(FirmwareContext& ctx, const std::array<std::uint8_t, 3>& frame, double t)
{
    const std::uint8_t value = frame[0];
    const std::uint8_t reg = frame[1];
    Exchange ex;
    ex.echo.assign(frame.begin(), frame.end());
    // The sum wraps at 8 bits: FE + FF needs the check byte FD. Returning here keeps a bad frame
    // out of the request counts and the fault hits.
    if (static_cast<std::uint8_t>(value + reg) != frame[2]) return {ToEmissions(ex, t), false};

    ex.kind = ClassifyFrame(value, reg);
    // A write names its cell in the register byte, a read in the value byte; for commands this is
    // the command code.
    ex.address = ex.kind == RequestKind::WriteByte ? reg : value;
    switch (ex.kind) {
    case RequestKind::Identify:
    case RequestKind::ReadVersion: {
        const auto a = BuildIdentityAnswer(IdentityOf(ctx.setup));
        ex.reply.assign(a.begin(), a.end());
        break;
    }
    case RequestKind::ReadAll: ex.reply = ReadAllReply(ctx, t); break;
    case RequestKind::TeachReference: ex.reply = TeachReply(ctx, t); break;
    case RequestKind::EnterUpdate: ex.reply = {kEnterUpdateReply}; break;
    case RequestKind::ReadByte: ex.reply = {ctx.eeprom[value], ctx.eeprom[value]}; break;
    // Writes and unknown commands get no reply here, leaving the echo.
    default: break;
    }

    ctx.requests.Count(ex.kind);
    ApplyFaults(ctx.setup.faults, ctx.faultHits, ex, ctx.noise);
    // Has to follow ApplyFaults, so that storeWrite is final when it is tested.
    if (ex.kind == RequestKind::WriteByte && ex.storeWrite) ctx.eeprom[reg] = value;
    return {ToEmissions(ex, t), ex.kind == RequestKind::EnterUpdate};
}

} // namespace vorlo::sim
