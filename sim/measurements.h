#pragma once

#include "sim/eeprom_layout.h"
#include "sim/scenario.h"

#include <cstdint>
#include <random>

// The live values of the status record. The sensor's untouched level per
// reaction speed comes from the scenario; TK, the value the device compares,
// drops to pressDepthPercent of it while the simulated finger presses.
namespace vorlo::sim {

// Seeded, so a scenario replays the same values; the device draws from it in
// the order the frames arrive.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : rng_(seed) {}
    // Uniform in [-amplitude, amplitude].
    int Next(int amplitude);
    std::uint8_t Byte();

private:
    std::mt19937 rng_;
};

struct Measurements {
    std::uint16_t t = 0;
    std::uint16_t tk = 0;
    std::uint16_t temp = 0;
    std::uint16_t ton = 0;
    std::uint16_t toff = 0;
};

std::uint16_t ReferenceWord(const Eeprom& ee, int speed);

// Thresholds from the reference of the set speed and the levels On/Off, both
// in 0.5 % of that reference: Ton = Tref * On / 200, Toff = Tref * Off / 200.
// With On <= Off - 2, as the editor keeps them, Ton lies below Toff: the
// output goes on when TK falls under Ton and off when it rises above Toff.
void Thresholds(const Eeprom& ee, std::uint16_t& ton, std::uint16_t& toff);

Measurements Measure(const LiveSetup& live, const Eeprom& ee, bool pressed, Noise& noise);

// What a teach-reference learns for the set speed: the present TK.
std::uint16_t TeachValue(const LiveSetup& live, const Eeprom& ee, bool pressed, Noise& noise);

} // namespace vorlo::sim
