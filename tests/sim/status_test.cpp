/*
 * Reads the 42-byte status record at chosen moments of virtual time and checks it against the
 * settings and the scripted presses and inputs. The first test walks through the whole record of
 * the default device, then samples it again during a press; the parameterized suite looks only at
 * the bits in byte 36. Both go through ReadAllAt, whose times are absolute, so a sample must lie
 * after the connect, and later samples after earlier ones.
 */
#include "sim_harness.h"

namespace vorlo::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAllAt(SimHarness& h, double atMs)
{
    h.clock.SleepUntilMs(atMs);
    h.Write(Frame(0xFE, 0xFF));
    // Drops the echo, so that index 0 of the result is the first settings byte.
    h.Read(3);
    return h.Read(42);
}

// Words are high byte first: 0x04 and 0xD2 give 1234.
int Word(const Bytes& r, int at) { return r[at] * 256 + r[at + 1]; }

TEST(StatusRecord, defaultDevice_recordHoldsSettingsReferencesLiveValuesAndSum)
{
    SimHarness h;
    h.Connect();
    const Bytes r = ReadAllAt(h, 1000);
    ASSERT_EQ(r.size(), 42u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 16),
              (Bytes{0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1}));
    EXPECT_EQ(Bytes(r.begin() + 16, r.begin() + 26),
              (Bytes{0x3A, 0x9B, 0x3B, 0x5E, 0x3C, 0x2A, 0x00, 0x00, 0x04, 0xD2}));
    // Live values carry noise, hence the tolerances.
    EXPECT_NEAR(Word(r, 26), 15200, 12); // T at medium speed
    EXPECT_NEAR(Word(r, 28), 15200, 6);  // TK
    EXPECT_NEAR(Word(r, 30), 15000, 3);  // Temp
    // Both thresholds derive from the medium reference 15198 (0x3B5E) and settings bytes 6 and 7,
    // in 200ths: 15198 * 194 / 200 = 14742 and 15198 * 197 / 200 = 14970, rounded down.
    EXPECT_EQ(Word(r, 32), 15198 * 194 / 200); // Ton
    EXPECT_EQ(Word(r, 34), 15198 * 197 / 200); // Toff
    EXPECT_EQ(r[36], 0x08); // only green: "output off"
    EXPECT_EQ(Bytes(r.begin() + 37, r.begin() + 41), (Bytes{53, 0x13, 0x89, 53}));
    EXPECT_EQ(r[41], Sum(r, 41));

    // The default finger presses at 4000 ms: TK drops to 96 %, the counter counts it.
    const Bytes pressed = ReadAllAt(h, 4100);
    // The pressed value is 14592, below the Ton of 14742 by far more than the tolerance.
    EXPECT_NEAR(Word(pressed, 28), 15200 * 96 / 100, 6);
    EXPECT_EQ(pressed[36], 0x64); // button, output, red "output on"
    EXPECT_EQ(Word(pressed, 24), 1235);
}

struct BitsCase {
    const char* name;
    int output;  // settings byte 0
    // Split into two settings bytes, high first: 1000 becomes 3 and 232.
    int dynTime; // ms
    int red;     // red LED logic
    double sampleMs;
    // 0x02 is input 2, 0x04 red, 0x08 green, 0x20 button and 0x40 output; input 1 together with
    // the blue it lights adds 0x11.
    std::uint8_t bits;
};

class StatusBits : public ::testing::TestWithParam<BitsCase> {};

// Presses at 2000 and 4000 (500 ms each), input 1 at 6000-7000, input 2 at
// 7500-8500; green lights "output off", blue "input 1", blink period 1 s.
TEST_P(StatusBits, bitsFollowButtonInputsSwitchingFunctionAndLedLogic)
{
    const auto& c = GetParam();
    const std::string settings = std::to_string(c.output) + ", " + std::to_string(c.dynTime / 256) +
                                 ", " + std::to_string(c.dynTime % 256) + ", " + std::to_string(c.red) +
                                 ", 8, 16, 194, 197, 1, 2, 2, 2, 100, 127, 0, 1";
    SimHarness h(R"({"adapters": [{"portId": 7, "device": {"settings": [)" + settings + R"(],
        "presses": [{"atMs": 2000, "durationMs": 500}, {"atMs": 4000, "durationMs": 500}],
        "input1": [{"atMs": 6000, "durationMs": 1000}], "input2": [{"atMs": 7500, "durationMs": 1000}]}}]})");
    h.Connect(); // the firmware starts at 500 ms
    EXPECT_EQ(ReadAllAt(h, c.sampleMs)[36], c.bits);
}

// The dynamic time counts from the press, not the release: pressed at 2000, the output is on at
// 2700 and off at 3100. Blinking counts from the firmware start at 500: 2700 is 200 ms into a
// period and lit, 3200 is 700 ms into it and dark.
INSTANTIATE_TEST_SUITE_P(
    Sim, StatusBits,
    ::testing::Values(BitsCase{"staticPressed", 0x00, 10, 0x04, 2200, 0x64},
                      BitsCase{"staticReleased", 0x00, 10, 0x04, 3000, 0x08},
                      BitsCase{"dynamicHoldsAfterRelease", 0x01, 1000, 0x04, 2700, 0x44},
                      BitsCase{"dynamicEndsAfterDynTime", 0x01, 1000, 0x04, 3100, 0x08},
                      BitsCase{"flipFlopOnAfterFirstPress", 0x02, 10, 0x04, 3000, 0x44},
                      BitsCase{"flipFlopOffAfterSecondPress", 0x03, 10, 0x04, 4700, 0x08},
                      BitsCase{"invertedStaticReleased", 0x80, 10, 0x04, 3000, 0x44},
                      BitsCase{"input1LightsBlue", 0x00, 10, 0x04, 6500, 0x19},
                      BitsCase{"input2", 0x00, 10, 0x04, 8000, 0x0A},
                      BitsCase{"blinkLitPhase", 0x00, 10, 0xC0, 2700, 0x0C},
                      BitsCase{"blinkDarkPhase", 0x00, 10, 0xC0, 3200, 0x08}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorlo::sim::test
