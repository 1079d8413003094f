// Units that differ as real parts do: drawn per unit from the scenario's
// spread, the same on every run; a drift that moves one; a fixture whose
// contacts let units down.
#include "sim/scenario_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace vorlo::sim {
namespace {

// References are stored as two bytes each, high byte first, from address 0x10. Speed 1 is at 0x12
// and 0x13: 0x3B and 0x60 give 59 * 256 + 96 = 15200.
std::uint16_t Reference(const DeviceSetup& d, int speed)
{
    return static_cast<std::uint16_t>(d.eeprom[0x10 + 2 * speed] * 256 + d.eeprom[0x11 + 2 * speed]);
}

// Reads and parses the file afresh on each call, which the comparison of two loads needs. A parse
// error is recorded here, and an empty scenario goes back to the caller.
Scenario Shift()
{
    std::ifstream in(VORLO_SIM_SCENARIO_DIR "/station-measured.json");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ParseResult r = ParseScenario(text, "station-measured.json");
    EXPECT_TRUE(r.scenario) << r.error;
    return r.scenario.value_or(Scenario{});
}

TEST(UnitVariation, theShiftsUnitsAreDrawnFromTheSpread_sameOnEveryLoad_oneDriftedOneNoisy)
{
    const Scenario shift = Shift();
    ASSERT_EQ(shift.adapters.size(), 8u);
    double sum = 0, squares = 0;
    int n = 0;
    for (std::size_t a = 0; a < shift.adapters.size(); ++a) {
        const auto& units = shift.adapters[a].units;
        ASSERT_EQ(units.size(), 8u);
        // Fixtures start 1.5 s apart, from 2000 ms for the first to 12500 ms for the eighth. Each
        // unit stays 40 s of its 70 s, so a fixture stands empty for 30 s between units.
        EXPECT_EQ(units.front().insertAtMs, 2000 + 1500.0 * static_cast<double>(a));
        EXPECT_EQ(units[1].insertAtMs - units[0].insertAtMs, 70000);
        EXPECT_EQ(*units[0].removeAtMs - units[0].insertAtMs, 40000);
        for (std::size_t u = 0; u < units.size(); ++u) {
            const DeviceSetup& d = units[u].device;
            // Taught at rest: the level is the reference, but for a drift.
            const bool drifted = a == 1 && u == 4;
            // The drifted unit is left out of the statistics, so n ends at 64 - 1 = 63.
            if (!drifted) {
                EXPECT_EQ(d.live.levels[1], Reference(d, 1));
                sum += Reference(d, 1);
                squares += static_cast<double>(Reference(d, 1)) * Reference(d, 1);
                ++n;
            } else {
                EXPECT_EQ(Reference(d, 1), d.live.levels[1] + 1100);
            }
            EXPECT_EQ(d.live.noise >= 30, a == 5 && u == 2) << a << "/" << u << ": " << d.live.noise;
        }
        EXPECT_NE(Reference(units[0].device, 1), Reference(units[1].device, 1));
    }
    const double mean = sum / n;
    // Sample deviation from the running sums, divided by n - 1. With 63 units and a spread of 180
    // the mean itself scatters by about 180 / sqrt(63) = 23, well within the 60 allowed.
    const double sd = std::sqrt((squares - sum * sum / n) / (n - 1));
    EXPECT_NEAR(mean, 15200, 60);
    EXPECT_NEAR(sd, 180, 50);

    // Equal values on a second load show that the draws do not depend on time or on earlier draws
    // in the process.
    const Scenario again = Shift();
    for (std::size_t a = 0; a < shift.adapters.size(); ++a)
        for (std::size_t u = 0; u < 8; ++u) {
            EXPECT_EQ(again.adapters[a].units[u].device.eeprom, shift.adapters[a].units[u].device.eeprom);
            EXPECT_EQ(again.adapters[a].units[u].device.live.noise, shift.adapters[a].units[u].device.live.noise);
        }
}

TEST(UnitVariation, aFixtureWithBadContactsLetsItsDrawnUnitsDown_noOtherFixture)
{
    const Scenario shift = Shift();
    for (std::size_t a = 0; a < shift.adapters.size(); ++a) {
        std::vector<std::size_t> silent;
        for (std::size_t u = 0; u < 8; ++u) {
            const auto& faults = shift.adapters[a].units[u].device.faults;
            if (faults.empty()) continue;
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_EQ(faults[0].kind, FaultKind::NoReply);
            EXPECT_EQ(faults[0].on, RequestKind::ReadAll);
            // Units are noted from 1, so the expected {5, 6, 7} are indexes 4 to 6 of the third
            // fixture.
            silent.push_back(u + 1);
        }
        EXPECT_EQ(silent, a == 2 ? (std::vector<std::size_t>{5, 6, 7}) : std::vector<std::size_t>{}) << a;
    }
    // Every unit, or none.
    const auto all = ParseScenario(R"({"adapters": [{"series": {"count": 3, "everyMs": 10, "stayMs": 5},
        "contactFailure": {"probability": 1}}, {"series": {"count": 3, "everyMs": 10, "stayMs": 5},
        "contactFailure": {"probability": 0}}]})", "t");
    ASSERT_TRUE(all.scenario) << all.error;
    // Probabilities 1 and 0 leave nothing to the draw, so these hold whatever numbers come up.
    for (const auto& u : all.scenario->adapters[0].units) EXPECT_EQ(u.device.faults.size(), 1u);
    for (const auto& u : all.scenario->adapters[1].units) EXPECT_TRUE(u.device.faults.empty());
}

} // namespace
} // namespace vorlo::sim
