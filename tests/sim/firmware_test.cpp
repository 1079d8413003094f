/*
 * Checks the simulated firmware from outside, by writing 3-byte frames and comparing all that
 * returns within one read time-out, and from inside, by looking at the device's mode and memory.
 * Parameterized suites cover power-up lines, command forms and scripted faults, while single tests
 * follow state that outlasts an exchange, such as written cells and taught references. An exchange
 * is the echo followed by the reply, so a missing or additional byte shows up in the comparison.
 */
#include "sim_harness.h"

namespace vorlo::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct PowerUpCase {
    const char* name;
    // A plain function pointer, so a lambda used here must not capture.
    LineSequenceResult (*sequence)(LinkEnv&, FtHandle);
    DeviceMode mode;
    Bytes identifyExchange; // all that comes back within the read time-out
};

class PowerUp : public ::testing::TestWithParam<PowerUpCase> {};

TEST_P(PowerUp, modeLineAtPowerUp_choosesCommandOrOperatingMode)
{
    SimHarness h;
    // Open rather than Connect, because Connect would already run the command-mode sequence that
    // this test wants to choose.
    h.Open();
    GetParam().sequence(*h.env, h.handle);
    EXPECT_EQ(h.Device().Mode(), GetParam().mode);
    EXPECT_EQ(h.Exchange(Frame(0xF0, 0xFF)), GetParam().identifyExchange);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, PowerUp,
    ::testing::Values(
        PowerUpCase{"modeLineHigh", CommandModePowerUp, DeviceMode::Command,
                    {0xF0, 0xFF, 0xEF, 0x35, 0x13, 0x89, 0x35, 0x06}},
        PowerUpCase{"modeLineLow", OperatingModePowerUp, DeviceMode::Operating, {}},
        PowerUpCase{"powerLineLow",
                    [](LinkEnv& env, FtHandle h) {
                        SetCbusLines(env, h, kAllOutputs, kPowerLineLow);
                        return LineSequenceResult{};
                    },
                    DeviceMode::Off, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandCase {
    const char* name;
    // The second byte selects the form: 0xFF runs the command in the first byte, 0xFE reads the
    // cell whose address is the first byte, and a cell address there writes the first byte to it.
    // The third is the sum modulo 256: 0xF0 + 0xFF gives 0xEF.
    Bytes frame;
    // A cell read sends its value twice instead of adding a sum. The identity ends in a sum: 0x35
    // + 0x13 + 0x89 + 0x35 = 0x106, sent as 0x06.
    Bytes reply; // after the echo
};

class CommandForms : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandForms, frame_isEchoedThenAnsweredInItsForm)
{
    SimHarness h(DeviceScenario(R"("calibrationCount": 4)"));
    h.Connect();
    EXPECT_EQ(h.Exchange(GetParam().frame), Cat(GetParam().frame, GetParam().reply));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, CommandForms,
    ::testing::Values(
        CommandCase{"identify", {0xF0, 0xFF, 0xEF}, {0x35, 0x13, 0x89, 0x35, 0x06}},
        CommandCase{"readVersion", {0x02, 0xFF, 0x01}, {0x35, 0x13, 0x89, 0x35, 0x06}},
        CommandCase{"enterUpdate", {0xFA, 0xFF, 0xF9}, {0xFA}},
        CommandCase{"readTesterMark", {0xE6, 0xFE, 0xE4}, {'A', 'A'}},
        CommandCase{"readCalibrationCount", {0xFE, 0xFE, 0xFC}, {4, 4}},
        CommandCase{"readErasedCell", {0x80, 0xFE, 0x7E}, {0xFF, 0xFF}},
        CommandCase{"writeHasNoReply", {0x05, 0x20, 0x25}, {}},
        CommandCase{"unknownOpcodeEchoOnly", {0x33, 0xFF, 0x32}, {}},
        CommandCase{"wrongCheckEchoOnly", {0xF0, 0xFF, 0xEE}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Firmware, eepromWrite_isReadBackAndKeptOverPowerCycle)
{
    SimHarness h;
    h.Connect();
    h.Exchange(Frame(0x5A, 0x20));
    EXPECT_EQ(h.Device().Memory()[0x20], 0x5A);
    // Running the sequence again on the open handle cuts the power and restores it, so the read
    // below can only succeed if the cell survived.
    CommandModePowerUp(*h.env, h.handle);
    EXPECT_EQ(h.Exchange(Frame(0x20, 0xFE)), Cat(Frame(0x20, 0xFE), {0x5A, 0x5A}));
}

TEST(Firmware, teachReference_learnsSetSpeedAndCountsCalibrationOnFastSpeed)
{
    // Noise is 0 so that the taught values equal the levels exactly; the references start out
    // erased.
    SimHarness h(DeviceScenario(R"("references": [65535, 65535, 65535], "calibrationCount": 0,
        "live": {"levels": [14000, 15000, 16000], "noise": 0})"));
    h.Connect();
    h.Exchange(Frame(2, 0x0F)); // slow speed
    // The reply is high byte, low byte and their sum: 16000 is 0x3E80, and 0x3E + 0x80 = 0xBE.
    EXPECT_EQ(h.Exchange(Frame(0xFC, 0xFF)), Cat(Frame(0xFC, 0xFF), {0x3E, 0x80, 0xBE}));
    EXPECT_EQ(h.Device().Memory()[0xFE], 0);
    h.Exchange(Frame(0, 0x0F)); // fast speed closes a calibration
    EXPECT_EQ(h.Exchange(Frame(0xFC, 0xFF)), Cat(Frame(0xFC, 0xFF), {0x36, 0xB0, 0xE6}));
    const auto& ee = h.Device().Memory();
    EXPECT_EQ(ee[0xFE], 1);
    // Each speed has its own big-endian pair: fast (14000 = 0x36B0) at 0x10 and slow at 0x14.
    EXPECT_EQ((Bytes{ee[0x10], ee[0x11], ee[0x14], ee[0x15]}), (Bytes{0x36, 0xB0, 0x3E, 0x80}));
}

struct FaultCase {
    const char* name;
    const char* faults;
    Bytes frame;
    Bytes firstExchange;  // all that arrives within the read time-out
    Bytes secondExchange; // the same frame once more
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// A fault without nth hits both exchanges; with nth it hits only the matching one, counted from 1,
// and the other must come back whole.
TEST_P(Faults, scriptedFault_changesOnlyTheExchangesItNames)
{
    SimHarness h(DeviceScenario(std::string(R"("faults": )") + GetParam().faults));
    h.Connect();
    EXPECT_EQ(h.Exchange(GetParam().frame), GetParam().firstExchange);
    EXPECT_EQ(h.Exchange(GetParam().frame), GetParam().secondExchange);
}

const Bytes kIdentify{0xF0, 0xFF, 0xEF};
const Bytes kIdentity{0x35, 0x13, 0x89, 0x35, 0x06};
const Bytes kReadMark{0xE6, 0xFE, 0xE4};

// nth may be a number or an array. differentCopies flips the lowest bit of the second copy, 0x41
// to 0x40. The late reply at 2000 ms misses the 1500 ms time-out of the first read, so it turns up
// at the head of the second exchange, before that one's echo.
INSTANTIATE_TEST_SUITE_P(
    Sim, Faults,
    ::testing::Values(
        FaultCase{"noEcho", R"([{"kind": "noEcho"}])", kIdentify, kIdentity, kIdentity},
        FaultCase{"noReplyOnSecond", R"([{"kind": "noReply", "on": "identify", "nth": 2}])", kIdentify,
                  Cat(kIdentify, kIdentity), kIdentify},
        FaultCase{"shortReply", R"([{"kind": "shortReply", "on": "identify", "nth": [1]}])", kIdentify,
                  Cat(kIdentify, {0x35, 0x13, 0x89, 0x35}), Cat(kIdentify, kIdentity)},
        FaultCase{"wrongSum", R"([{"kind": "wrongSum", "on": "identify", "nth": 1}])", kIdentify,
                  Cat(kIdentify, {0x35, 0x13, 0x89, 0x35, 0x07}), Cat(kIdentify, kIdentity)},
        FaultCase{"differentCopies", R"([{"kind": "differentCopies", "on": "readByte", "address": "0xE6"}])",
                  kReadMark, Cat(kReadMark, {'A', 'A' ^ 1}), Cat(kReadMark, {'A', 'A' ^ 1})},
        FaultCase{"garbageBeforeEcho", R"([{"kind": "garbage", "bytes": [85, 170], "position": "beforeEcho", "nth": 1}])",
                  kIdentify, Cat({0x55, 0xAA}, Cat(kIdentify, kIdentity)), Cat(kIdentify, kIdentity)},
        FaultCase{"lateReplyMissesTheTimeout", R"([{"kind": "lateReply", "delayMs": 2000, "nth": 1}])",
                  kIdentify, kIdentify, Cat(kIdentity, Cat(kIdentify, kIdentity))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Firmware, ignoreWriteFault_echoesButKeepsTheCell)
{
    SimHarness h(DeviceScenario(R"("faults": [{"kind": "ignoreWrite", "on": "writeByte", "address": 6}])"));
    h.Connect();
    EXPECT_EQ(h.Exchange(Frame(100, 6)), Frame(100, 6));
    h.Exchange(Frame(100, 7));
    // 194 is the scenario's own settings byte 6. Cell 7 does change, from 197 to 100, which shows
    // that the fault is bound to its address.
    EXPECT_EQ(h.Device().Memory()[6], 194);
    EXPECT_EQ(h.Device().Memory()[7], 100);
}

} // namespace
} // namespace vorlo::sim::test
