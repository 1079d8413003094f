#pragma once

#include "sim/eeprom_layout.h"
#include "sim/scenario.h"

#include <cstdint>
#include <vector>

// The device's switching job as seen at one moment: the simulated finger on
// the button, the two inputs, the output per the switching function and the
// LED channels per their logic bytes. Everything is a function of the
// scenario's schedules, the EEPROM and the time since the firmware started,
// so the same moment always gives the same bits.
namespace vorlo::sim {

bool ActiveAt(const std::vector<Interval>& schedule, double t);
// Intervals that began in [fromMs, t].
int BegunBetween(const std::vector<Interval>& schedule, double fromMs, double t);

// Output before the inversion of bit 7: static = on while pressed, dynamic =
// on for DynTime ms after a press began, flip-flop = toggles with each press.
bool OutputActive(const Eeprom& ee, const std::vector<Interval>& presses, double startedMs, double t);

// StatusBits: bit 0/1 inputs, 2/3/4 red/green/blue lit, 5 button, 6 output.
std::uint8_t StatusBitsAt(const DeviceSetup& setup, const Eeprom& ee, double startedMs, double t);

} // namespace vorlo::sim
