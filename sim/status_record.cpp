/*
 * Assembles the device's two binary answers from EEPROM, counter, measurements and identity, each
 * ending in a one-byte sum of the bytes before it.
 */
#include "sim/status_record.h"

namespace vorlo::sim {

namespace {
// High byte first: 0x1234 is stored as 0x12, 0x34.
void PutWord(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v & 0xFF);
}
} // namespace

// Keeps the low eight bits of the sum: 200 + 100 = 300 gives 44.
std::uint8_t Sum8(const std::uint8_t* data, std::size_t length)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum);
}

std::array<std::uint8_t, kRecordLength> BuildStatusRecord(const Eeprom& ee, std::uint32_t counter,
                                                          const Measurements& m,
                                                          std::uint8_t statusBits,
                                                          const Identity& id)
{
    std::array<std::uint8_t, kRecordLength> r{};
    for (int i = 0; i < ee::SettingsLength; ++i) r[i] = ee[i];
    for (int i = 0; i < 6; ++i) r[16 + i] = ee[ee::References + i];
    r[22] = static_cast<std::uint8_t>(counter >> 24);
    r[23] = static_cast<std::uint8_t>(counter >> 16);
    r[24] = static_cast<std::uint8_t>(counter >> 8);
    r[25] = static_cast<std::uint8_t>(counter);
    PutWord(&r[26], m.t);
    PutWord(&r[28], m.tk);
    PutWord(&r[30], m.temp);
    PutWord(&r[32], m.ton);
    PutWord(&r[34], m.toff);
    r[36] = statusBits;
    r[37] = id.firmwareVersion;
    PutWord(&r[38], id.hardwareId);
    r[40] = id.requiredManagerVersion;
    // Has to come last, since it covers bytes 0 to 40 in their final form.
    r[41] = Sum8(r.data(), 41);
    return r;
}

// The fifth byte starts as 0 and is then filled from the first four: firmware 2, hardware id
// 0x0103 and required version 1 give 2 + 1 + 3 + 1 = 7.
std::array<std::uint8_t, 5> BuildIdentityAnswer(const Identity& id)
{
    std::array<std::uint8_t, 5> a{id.firmwareVersion, static_cast<std::uint8_t>(id.hardwareId >> 8),
                                  static_cast<std::uint8_t>(id.hardwareId & 0xFF),
                                  id.requiredManagerVersion, 0};
    a[4] = Sum8(a.data(), 4);
    return a;
}

} // namespace vorlo::sim
