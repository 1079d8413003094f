/*
 * Derives the status values from the scenario's levels and the EEPROM cells and adds seeded noise.
 * The sample values and both thresholds depend on the speed held in the Reaction cell. Callers
 * share one Noise, so the order of calls and draws decides the values.
 */
#include "sim/measurements.h"

#include <algorithm>

namespace vorlo::sim {

int Noise::Next(int amplitude)
{
    if (amplitude <= 0) return 0;
    // Amplitude 6 gives a span of 13, so the remainder 0..12 shifts to -6..6. Zero amplitude
    // returns before this without drawing, which leaves the sequence where it was.
    const auto span = static_cast<std::uint32_t>(2 * amplitude + 1);
    return static_cast<int>(rng_() % span) - amplitude;
}

std::uint8_t Noise::Byte() { return static_cast<std::uint8_t>(rng_() & 0xFF); }

namespace {
std::uint16_t Clamp16(long v) { return static_cast<std::uint16_t>(std::clamp(v, 0L, 65535L)); }

long TkLevel(const LiveSetup& live, const Eeprom& ee, bool pressed)
{
    const long untouched = live.levels[ee::ReactionSpeed(ee[ee::Reaction])];
    if (!pressed) return untouched;
    return static_cast<long>(untouched * live.pressDepthPercent / 100.0);
}
} // namespace

std::uint16_t ReferenceWord(const Eeprom& ee, int speed)
{
    const int cell = ee::References + 2 * speed;
    return static_cast<std::uint16_t>(ee[cell] * 256 + ee[cell + 1]);
}

void Thresholds(const Eeprom& ee, std::uint16_t& ton, std::uint16_t& toff)
{
    const long tref = ReferenceWord(ee, ee::ReactionSpeed(ee[ee::Reaction]));
    // Multiplying before dividing keeps the half-percent steps: 15000 with On at 190 gives 15000 *
    // 190 / 200 = 14250.
    ton = Clamp16(tref * ee[ee::On] / 200);
    toff = Clamp16(tref * ee[ee::Off] / 200);
}

Measurements Measure(const LiveSetup& live, const Eeprom& ee, bool pressed, Noise& noise)
{
    Measurements m;
    const long tk = TkLevel(live, ee, pressed);
    // T is the raw sample, TK the filtered one: T scatters twice as much.
    m.t = Clamp16(tk + noise.Next(2 * live.noise));
    m.tk = Clamp16(tk + noise.Next(live.noise));
    m.temp = Clamp16(static_cast<long>(live.temperature) + noise.Next(live.noise / 2));
    Thresholds(ee, m.ton, m.toff);
    return m;
}

std::uint16_t TeachValue(const LiveSetup& live, const Eeprom& ee, bool pressed, Noise& noise)
{
    return Clamp16(TkLevel(live, ee, pressed) + noise.Next(live.noise));
}

} // namespace vorlo::sim
