#include "sim_harness.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace vorlo::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kIdentify = Frame(0xF0, 0xFF);
const Bytes kVersion53{0x35, 0x13, 0x89, 0x35, 0x06};
const Bytes kVersion54{0x36, 0x13, 0x89, 0x35, 0x07};

// One fixture: a unit with firmware 54 from 5 s to 10 s, whatever else the
// adapter brings.
std::string FixtureScenario(const std::string& adapterKeys, const std::string& unitKeys = "")
{
    return R"({"adapters": [{"chipType": 5, "portId": 7)" + adapterKeys +
           R"(, "units": [{"insertAtMs": 5000, "removeAtMs": 10000, "device": {"firmwareVersion": 54)" + unitKeys +
           "}}]}]}";
}

// How the CBUS lines stand when a unit comes in.
enum class Lines {
    AfterConnect,    // supply on, the start-mode line back low: operating mode
    HeldCommandMode, // supply on, start-mode line kept high: command mode
};

struct PresenceCase {
    const char* name;
    const char* adapterKeys;
    Lines lines;
    double atMs;
    Bytes identifyExchange;
};

class UnitPresence : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(UnitPresence, identify_answeredByWhatIsInTheFixtureThen)
{
    const PresenceCase& c = GetParam();
    SimHarness h(FixtureScenario(c.adapterKeys));
    h.Connect();
    if (c.lines == Lines::HeldCommandMode) {
        ASSERT_EQ(SetCbusLines(*h.env, h.handle, kAllOutputs, kModeLineHigh), 0);
    }
    h.clock.SleepUntilMs(c.atMs);
    EXPECT_EQ(h.Exchange(kIdentify), c.identifyExchange);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, UnitPresence,
    ::testing::Values(PresenceCase{"beforeInsertion", "", Lines::HeldCommandMode, 4000, {}},
                      PresenceCase{"inside", "", Lines::HeldCommandMode, 6000, Cat(kIdentify, kVersion54)},
                      PresenceCase{"insideButStartedInOperatingMode", "", Lines::AfterConnect, 6000, {}},
                      PresenceCase{"afterRemoval", "", Lines::HeldCommandMode, 11000, {}},
                      PresenceCase{"ownDeviceBefore", R"(, "device": {})", Lines::AfterConnect, 4000,
                                   Cat(kIdentify, kVersion53)},
                      PresenceCase{"ownDeviceBackAfterRemoval", R"(, "device": {})", Lines::HeldCommandMode, 11000,
                                   Cat(kIdentify, kVersion53)}),
    [](const auto& info) { return std::string(info.param.name); });

// Open at once, then the connect's power-up in command mode at t, as a
// station does for a unit it has noticed.
void ConnectAt(SimHarness& h, double t)
{
    h.Open();
    h.clock.SleepUntilMs(t);
    CommandModePowerUp(*h.env, h.handle);
}

TEST(Units, twoUnitsInARow_areSeparateDevices)
{
    SimHarness h(R"({"adapters": [{"chipType": 5, "portId": 7, "units": [
        {"insertAtMs": 1000, "removeAtMs": 5000, "device": {"eeprom": {"8": 17}}},
        {"insertAtMs": 5000, "device": {"eeprom": {"8": 17}}}]}]})");
    ConnectAt(h, 2000);
    const Bytes readCell = Frame(0x08, 0xFE);
    h.Exchange(Frame(0x42, 0x08));
    EXPECT_EQ(h.Exchange(readCell), Cat(readCell, {0x42, 0x42}));

    CommandModePowerUp(*h.env, h.handle);
    EXPECT_EQ(h.Exchange(readCell), Cat(readCell, {17, 17}));
    EXPECT_EQ(h.Device().Memory()[8], 17);
}

TEST(Units, removalDuringRead_givesWhatCameBeforeThenSilence)
{
    // The read-all goes out at 3000 ms; its echo starts at 3012.5 ms, and the
    // unit is taken out 70 ms later, while its 17th byte is on the line.
    SimHarness h(R"({"adapters": [{"chipType": 5, "portId": 7, "units": [
        {"insertAtMs": 1000, "removeAtMs": 3082.5, "device": {}}]}]})");
    ConnectAt(h, 2000);
    h.clock.SleepUntilMs(3000);
    const Bytes readAll = Frame(0xFE, 0xFF);
    h.Write(readAll);
    Bytes buf(45);
    std::uint32_t got = 0;
    EXPECT_EQ(h.driver->Read(h.handle, buf.data(), 45, got), ft::OK);
    EXPECT_EQ(got, 17u); // the 17th byte had begun; the 18th never did
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 3), readAll);

    EXPECT_EQ(h.Exchange(kIdentify), Bytes{});
    EXPECT_EQ(h.Sim().Device(0), nullptr);
}

TEST(Units, removalDuringFlash_leavesTheTransferUnanswered)
{
    SimHarness h(R"({"adapters": [{"chipType": 5, "portId": 7, "units": [
        {"insertAtMs": 500, "removeAtMs": 3000, "device": {}}]}]})");
    ConnectAt(h, 1000);
    h.Write(Frame(0xFA, 0xFF));
    ASSERT_EQ(h.Read(4).size(), 4u);
    EXPECT_EQ(h.Exchange({0xB3}), (Bytes{0xB3, 0xC4}));
    h.clock.SleepUntilMs(3000);
    Bytes block{0x00, 0x00};
    block.insert(block.end(), 64, 0x42);
    block.push_back(Sum(block, 66));
    EXPECT_EQ(h.Exchange(block), Bytes{});
}

struct FlashCase {
    const char* name;
    bool endFrame; // the transfer reaches its end frame
    Bytes identityAfterPowerUp; // empty: none, the device starts in its bootloader
};

class FlashedVersion : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashedVersion, firmwareVersionAfterFlash_reportedFromNextPowerUpAfterCompleteTransfer)
{
    SimHarness h(DeviceScenario(R"("firmwareVersionAfterFlash": 54)"));
    h.Connect();
    EXPECT_EQ(h.Exchange(kIdentify), Cat(kIdentify, kVersion53));
    h.Write(Frame(0xFA, 0xFF));
    ASSERT_EQ(h.Read(4).size(), 4u);
    h.Exchange({0xB3});
    Bytes block{0x00, 0x00};
    block.insert(block.end(), 64, 0x42);
    block.push_back(Sum(block, 66));
    EXPECT_EQ(h.Exchange(block), Cat(block, {0x00}));
    if (GetParam().endFrame) {
        EXPECT_EQ(h.Exchange({0xFF, 0xFF}), (Bytes{0xFF, 0xFF}));
    }

    CommandModePowerUp(*h.env, h.handle);
    if (GetParam().identityAfterPowerUp.empty()) {
        // Half a firmware is never started: the bootloader waits again.
        EXPECT_EQ(h.Exchange(kIdentify), Bytes{});
        EXPECT_EQ(h.Device().Mode(), DeviceMode::Bootloader);
        EXPECT_EQ(h.Exchange({0xB3}), (Bytes{0xB3, 0xC4}));
        return;
    }
    EXPECT_EQ(h.Exchange(kIdentify), Cat(kIdentify, GetParam().identityAfterPowerUp));
    const Bytes record = h.Exchange(Frame(0xFE, 0xFF));
    ASSERT_EQ(record.size(), 45u);
    EXPECT_EQ(record[3 + 37], GetParam().identityAfterPowerUp[0]);
}

INSTANTIATE_TEST_SUITE_P(Sim, FlashedVersion,
                         ::testing::Values(FlashCase{"complete", true, kVersion54},
                                           FlashCase{"withoutEndFrame", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What each fixture of station-day.json holds, unit by unit.
enum class Kind { Current, Older, SettingsIgnored, Pulled };

TEST(Units, stationDay_eachUnitAnswersOnlyInItsTimeAsItsKindSays)
{
    const Kind slots[4][3] = {{Kind::Current, Kind::Older, Kind::SettingsIgnored},
                              {Kind::Current, Kind::SettingsIgnored, Kind::Current},
                              {Kind::Older, Kind::Pulled, Kind::Current},
                              {Kind::Current, Kind::Current, Kind::Older}};
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        VirtualClock clock;
        LoadResult r = LoadSimulator(VORLO_SIM_SCENARIO_DIR "/station-day.json", clock);
        ASSERT_NE(r.driver, nullptr) << r.error;
        NullLog log;
        LinkEnv env{*r.driver, clock, log, nullptr, {}};
        const FtHandle h = OpenLink(env, 0x00010001 + slot, kLinkBaud);
        ASSERT_NE(h, 0u);
        // A station's probe: power up in command mode, then identify.
        auto probe = [&](double atMs) {
            clock.SleepUntilMs(atMs);
            CommandModePowerUp(env, h);
            LinkWrite(env, h, kIdentify.data(), 3);
            Bytes got(8);
            const int n = LinkRead(env, h, got.data(), 8);
            got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
            return got;
        };
        for (int unit = 0; unit < 3; ++unit) {
            const Kind kind = slots[slot][unit];
            const double in = 2000.0 + 78000.0 * unit + 3000.0 * slot;
            SCOPED_TRACE(::testing::Message() << "slot " << slot + 1 << ", unit " << unit + 1);
            EXPECT_EQ(probe(in - 1000), Bytes{});
            const bool older = kind == Kind::Older || kind == Kind::Pulled;
            EXPECT_EQ(probe(in + 1000), Cat(kIdentify, older ? kVersion53 : kVersion54));

            // Vibration off, as station-settings.ini has it, where every unit
            // holds it on.
            const Bytes write = Frame(0x00, 0x08), read = Frame(0x08, 0xFE);
            LinkWrite(env, h, write.data(), 3);
            LinkWrite(env, h, read.data(), 3);
            Bytes back(8);
            ASSERT_EQ(LinkRead(env, h, back.data(), 8), 8);
            const std::uint8_t held = kind == Kind::SettingsIgnored ? 1 : 0;
            EXPECT_EQ(back, Cat(Cat(write, read), {held, held}));

            if (kind == Kind::Pulled) {
                EXPECT_EQ(probe(in + 5000), Bytes{});
            }
        }
    }
}

// Two runs on one state file, as two `vorlo` commands with --sim-state.
class StateRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = ::testing::TempDir() + "units-state-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                ".json";
        std::filesystem::remove(path_);
    }
    void TearDown() override
    {
        std::filesystem::remove(path_);
        std::filesystem::remove(path_ + ".lock");
    }

    // One run: the scenario from text, the link open and powered in command
    // mode at atMs, then whatever the run does, then the close that saves.
    void Run(const std::string& json, double atMs, const std::function<void(SimHarness&)>& body)
    {
        const std::string file = path_ + ".scenario.json";
        {
            std::ofstream out(file);
            out << json;
        }
        SimOptions options;
        options.scenarioPath = file;
        options.statePath = path_;
        SimHarness h(options);
        std::filesystem::remove(file);
        h.Open();
        h.clock.SleepUntilMs(atMs);
        CommandModePowerUp(*h.env, h.handle);
        body(h);
        h.driver->Close(h.handle);
    }

    std::string path_;
};

TEST_F(StateRuns, flashedVersion_isKeptForTheOwnDeviceButUnitsStartFresh)
{
    const std::string scenario = R"({"adapters": [{"chipType": 5, "portId": 7,
        "device": {"firmwareVersionAfterFlash": 54},
        "units": [{"insertAtMs": 5000, "device": {"firmwareVersionAfterFlash": 54}}]}]})";
    auto flash = [](SimHarness& h) {
        h.Write(Frame(0xFA, 0xFF));
        ASSERT_EQ(h.Read(4).size(), 4u);
        h.Exchange({0xB3});
        h.Exchange({0xFF, 0xFF});
    };
    Run(scenario, 0, flash);    // the own device
    Run(scenario, 6000, flash); // the unit
    Run(scenario, 0, [](SimHarness& h) { EXPECT_EQ(h.Exchange(kIdentify), Cat(kIdentify, kVersion54)); });
    Run(scenario, 6000, [](SimHarness& h) { EXPECT_EQ(h.Exchange(kIdentify), Cat(kIdentify, kVersion53)); });
}

// A transfer cut after its first block leaves half a firmware: the device
// starts in its bootloader at every power-up, in every later run, until a
// transfer reaches its end frame. One that entered the bootloader but
// programmed nothing still has its firmware.
TEST_F(StateRuns, cutFlash_staysInTheBootloaderAcrossRunsUntilAFlashCompletes)
{
    const std::string scenario = R"({"adapters": [{"chipType": 5, "portId": 7,
        "device": {"firmwareVersionAfterFlash": 54}}]})";
    Bytes block{0x00, 0x00};
    block.insert(block.end(), 64, 0x42);
    block.push_back(Sum(block, 66));
    auto enter = [](SimHarness& h) {
        h.Write(Frame(0xFA, 0xFF));
        ASSERT_EQ(h.Read(4).size(), 4u);
        EXPECT_EQ(h.Exchange({0xB3}), (Bytes{0xB3, 0xC4}));
    };
    auto inBootloader = [](SimHarness& h) {
        EXPECT_EQ(h.Exchange(kIdentify), Bytes{});
        EXPECT_EQ(h.Device().Mode(), DeviceMode::Bootloader);
        EXPECT_TRUE(h.Device().FlashIncomplete());
    };

    Run(scenario, 0, enter); // entered, nothing programmed
    Run(scenario, 0, [](SimHarness& h) { EXPECT_EQ(h.Exchange(kIdentify), Cat(kIdentify, kVersion53)); });

    Run(scenario, 0, [&](SimHarness& h) {
        enter(h);
        EXPECT_EQ(h.Exchange(block), Cat(block, {0x00}));
    });
    Run(scenario, 0, inBootloader);
    // Switched on in operating mode and again in command mode: still the bootloader.
    Run(scenario, 0, [&](SimHarness& h) {
        OperatingModePowerUp(*h.env, h.handle);
        EXPECT_EQ(h.Device().Mode(), DeviceMode::Bootloader);
        CommandModePowerUp(*h.env, h.handle);
        inBootloader(h);
    });
    // The recovery: a whole transfer, without the enter-update frame it
    // cannot answer.
    Run(scenario, 0, [&](SimHarness& h) {
        EXPECT_EQ(h.Exchange({0xB3}), (Bytes{0xB3, 0xC4}));
        EXPECT_EQ(h.Exchange(block), Cat(block, {0x00}));
        EXPECT_EQ(h.Exchange({0xFF, 0xFF}), (Bytes{0xFF, 0xFF}));
        EXPECT_FALSE(h.Device().FlashIncomplete());
    });
    Run(scenario, 0, [](SimHarness& h) { EXPECT_EQ(h.Exchange(kIdentify), Cat(kIdentify, kVersion54)); });
}

} // namespace
} // namespace vorlo::sim::test
