/*
 * Unpacks the raw record by fixed offsets and derives the active reference, the level bar and the
 * service text from it. DecodeStatusRecord checks neither length nor sum, so the caller must have
 * done both.
 */
#include "protocol/status_record.h"

#include <string>

namespace vorlo {

namespace {
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] * 256 + p[1]); }
} // namespace

std::uint16_t StatusRecord::Tref() const
{
    const int speed = settings[addr::Reaction] > 2 ? 2 : settings[addr::Reaction];
    return references[static_cast<std::size_t>(speed)];
}

bool StatusRecord::NeedsCalibration() const
{
    // One 0xFF half is enough: 0x12FF counts just like 0xFF12.
    for (auto r : references)
        if ((r >> 8) == 0xFF || (r & 0xFF) == 0xFF) return true;
    return false;
}

StatusRecord DecodeStatusRecord(const std::uint8_t* raw)
{
    StatusRecord r;
    for (std::size_t i = 0; i < r.settings.size(); ++i) r.settings[i] = raw[i];
    for (std::size_t k = 0; k < 3; ++k) r.references[k] = Word(raw + 16 + 2 * k);
    // Widened before shifting, since a byte promoted to int could be shifted into the sign bit.
    r.counter = (static_cast<std::uint32_t>(raw[22]) << 24) | (static_cast<std::uint32_t>(raw[23]) << 16) |
                (static_cast<std::uint32_t>(raw[24]) << 8) | raw[25];
    r.t = Word(raw + 26);
    r.tk = Word(raw + 28);
    r.temp = Word(raw + 30);
    r.ton = Word(raw + 32);
    r.toff = Word(raw + 34);
    r.statusBits = raw[36];
    r.firmwareVersion = raw[37];
    r.hardwareId = Word(raw + 38);
    // Offset 41 holds the sum and is not decoded.
    r.requiredManagerVersion = raw[40];
    return r;
}

LevelBarRange ComputeLevelBar(const StatusRecord& r, bool deltaEval)
{
    const int tref = r.Tref();
    LevelBarRange b;
    // With tref 1000 and ton 900 the bar runs from 860 to 1030; a small ton can make the minimum
    // negative.
    b.maximum = tref + (tref * 3) / 100;
    b.minimum = static_cast<int>(r.ton) - (tref * 4) / 100;
    b.position = r.tk;
    // With deltaEval the band stays at 0 to 0.
    if (!deltaEval) {
        b.selStart = r.ton;
        b.selEnd = r.toff;
    }
    return b;
}

std::string ValuesLine(const StatusRecord& r)
{
    return "T:" + std::to_string(r.t) + "   Temp:" + std::to_string(r.temp) + "   TK:" + std::to_string(r.tk) +
           "   Tref:" + std::to_string(r.Tref()) + "   Ton:" + std::to_string(r.ton) +
           "   Toff:" + std::to_string(r.toff);
}

} // namespace vorlo
