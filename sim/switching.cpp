/*
 * Works out the button, output, input and LED bits of the status byte for one moment, from press
 * and input schedules and the EEPROM settings. Nothing is stored between calls: even a toggled
 * output or a blink phase is recomputed from the start time, so moments may be asked for in any
 * order.
 */
#include "sim/switching.h"

#include <cmath>

namespace vorlo::sim {

// The end is exclusive: an interval at 100 ms lasting 50 ms is active at 100 but not at 150.
bool ActiveAt(const std::vector<Interval>& schedule, double t)
{
    for (const auto& i : schedule)
        if (t >= i.atMs && t < i.atMs + i.durationMs) return true;
    return false;
}

int BegunBetween(const std::vector<Interval>& schedule, double fromMs, double t)
{
    int n = 0;
    for (const auto& i : schedule)
        if (i.atMs >= fromMs && i.atMs <= t) ++n;
    return n;
}

bool OutputActive(const Eeprom& ee, const std::vector<Interval>& presses, double startedMs, double t)
{
    switch (ee[ee::Output] & 0x03) {
    case 0:
        return ActiveAt(presses, t);
    // A press keeps the output on for a fixed time from its beginning, however long it is held:
    // bytes 1 and 44 give 256 + 44 = 300 ms.
    case 1: {
        const double holdMs = ee[ee::DynTimeHigh] * 256.0 + ee[ee::DynTimeLow];
        for (const auto& p : presses)
            if (p.atMs >= startedMs && t >= p.atMs && t < p.atMs + holdMs) return true;
        return false;
    }
    // Values 2 and 3 both toggle: three presses so far mean on, four mean off.
    default:
        // Presses before the firmware started are not seen: RAM starts at "off".
        return BegunBetween(presses, startedMs, t) % 2 == 1;
    }
}

namespace {
// State k of the LED logic bytes, bit k: 0 button on, 1 button off, 2 output
// on, 3 output off, 4 input 1, 5 input 2, 6 always.
std::uint8_t ActiveLedStates(bool pressed, bool output, bool in1, bool in2)
{
    std::uint8_t s = 1 << 6;
    s |= pressed ? 1 << 0 : 1 << 1;
    s |= output ? 1 << 2 : 1 << 3;
    if (in1) s |= 1 << 4;
    if (in2) s |= 1 << 5;
    return s;
}

bool ChannelLit(std::uint8_t logic, std::uint8_t states, const Eeprom& ee, double sinceStartMs)
{
    if ((logic & states & 0x7F) == 0) return false;
    if ((logic & 0x80) == 0) return true;
    // A blink interval of 0 cannot blink; the channel then stays lit.
    const double periodMs = ee[ee::FlashTime] * 10.0;
    if (periodMs <= 0.0) return true;
    // A FlashTime of 50 gives a period of 500 ms: lit for the first 250 ms, dark for the rest.
    return std::fmod(sinceStartMs, periodMs) < periodMs / 2.0;
}
} // namespace

std::uint8_t StatusBitsAt(const DeviceSetup& setup, const Eeprom& ee, double startedMs, double t)
{
    const bool in1 = ActiveAt(setup.input1, t);
    const bool in2 = ActiveAt(setup.input2, t);
    const bool pressed = ActiveAt(setup.presses, t);
    bool output = OutputActive(ee, setup.presses, startedMs, t);
    // Inverted before the LED states are formed, so the LEDs and bit 6 both follow the inverted
    // output.
    if (ee[ee::Output] & 0x80) output = !output;

    std::uint8_t bits = 0;
    if (in1) bits |= 1 << 0;
    if (in2) bits |= 1 << 1;
    const std::uint8_t states = ActiveLedStates(pressed, output, in1, in2);
    const double since = t - startedMs;
    for (int c = 0; c < 3; ++c)
        if (ChannelLit(ee[ee::LedLogicRed + c], states, ee, since)) bits |= 1 << (2 + c);
    if (pressed) bits |= 1 << 5;
    if (output) bits |= 1 << 6;
    return bits;
}

} // namespace vorlo::sim
