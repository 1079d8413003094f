// The D2XX backend against the fake ftd2xx.dll (the simulator behind the
// documented calls), loaded the way the product loads the vendor's DLL. The
// fake runs on the wall clock, so these tests keep their waits short.

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/cbus_functions.h"
#include "link/d2xx_driver.h"
#include "link/link_channel.h"
#include "link/link_env.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

namespace vorlo {
namespace {

std::filesystem::path BuildDir()
{
    wchar_t buf[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::filesystem::path(std::wstring(buf, n)).parent_path().parent_path();
}

std::wstring FakeDll(const char* folder) { return (BuildDir() / folder / "ftd2xx.dll").wstring(); }

void SetEnv(const char* name, const std::string& value)
{
    ::_putenv((std::string(name) + "=" + value).c_str());
}

// CBUS2/CBUS3 set to I/O in the FT232R's EEPROM word 0x0A, as a prepared
// adapter has them; without it the backend rightly complains.
constexpr const char* kOneAdapter = R"({"adapters": [
  {"chipType": 5, "portId": 4001, "eepromWords": {"10": 43520},
   "device": {"firmwareVersion": 53, "hardwareId": 5001, "requiredManagerVersion": 53}}]})";

class D2xxDriverTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        driver.reset(); // unloads the fake, so the next test starts afresh
        SetEnv("VORLO_FAKE_D2XX_SCENARIO", "");
        SetEnv("VORLO_FAKE_D2XX_FAIL", "");
    }

    D2xxDriver& Load(const std::string& scenario, const char* folder = "fake-d2xx")
    {
        SetEnv("VORLO_FAKE_D2XX_SCENARIO", scenario);
        std::string error;
        driver = D2xxDriver::Load(error, [this](const std::string& line) { hints.push_back(line); },
                                  FakeDll(folder));
        EXPECT_TRUE(driver) << error;
        return *driver;
    }

    std::unique_ptr<D2xxDriver> driver;
    std::vector<std::string> hints;
    RealClock clock;
    MemoryLog log;
};

TEST_F(D2xxDriverTest, missingDll_oneLineNamingItAndItsSource)
{
    for (const std::wstring& dll : {std::wstring(L"ftd2xx.dll"), FakeDll("no-such-folder")}) {
        std::string error;
        EXPECT_EQ(D2xxDriver::Load(error, {}, dll), nullptr);
        EXPECT_NE(error.find("ftd2xx.dll"), std::string::npos) << error;
        EXPECT_NE(error.find("D2XX"), std::string::npos) << error;
        EXPECT_NE(error.find("ftdichip.com"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(D2xxDriverTest, dllLackingACall_namesTheCall)
{
    std::string error;
    EXPECT_EQ(D2xxDriver::Load(error, {}, FakeDll("fake-d2xx-partial")), nullptr);
    EXPECT_NE(error.find("FT_GetBitMode"), std::string::npos) << error;
    EXPECT_NE(error.find("ftd2xx.dll"), std::string::npos) << error;
}

// The backend must list exactly what the simulator itself lists.
TEST_F(D2xxDriverTest, enumeration_sameAsTheSimulatorBehindIt)
{
    const std::string rows[] = {
        // FT232R, a foreign FT2232H, an FT-X
        R"({"adapters": [{"chipType": 5, "portId": 1001}, {"chipType": 6, "portId": 4242},
                         {"chipType": 9, "eepromWords": {"67": 0, "68": 1002}}]})",
        // one held open by another program, one whose EEPROM cannot be read
        R"({"adapters": [{"chipType": 5, "portId": 7, "heldOpenElsewhere": true},
                         {"chipType": 9, "portId": 8, "eepromReadFails": true},
                         {"chipType": 5, "portId": 4294967295}]})",
        R"({"adapters": []})",
    };
    for (const auto& scenario : rows) {
        VirtualClock simClock;
        auto direct = sim::LoadSimulatorFromText(scenario, simClock);
        ASSERT_TRUE(direct.driver) << direct.error;
        std::vector<AdapterEntry> expected;
        EnumerateAdapters(*direct.driver, kSearchLimit, expected);

        std::vector<AdapterEntry> got;
        EnumerateAdapters(Load(scenario), kSearchLimit, got);
        ASSERT_EQ(got.size(), expected.size()) << scenario;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].portId, expected[i].portId) << scenario;
            EXPECT_EQ(got[i].driverIndex, expected[i].driverIndex) << scenario;
        }
        TearDown();
    }
}

TEST_F(D2xxDriverTest, failingDeviceList_listsNothing)
{
    SetEnv("VORLO_FAKE_D2XX_FAIL", "list");
    D2xxDriver& d = Load(kOneAdapter);
    std::uint32_t count = 99;
    EXPECT_NE(d.CreateDeviceInfoList(count), ft::OK);
    EXPECT_EQ(count, 0u);
    std::vector<AdapterEntry> got;
    EXPECT_EQ(EnumerateAdapters(d, kSearchLimit, got), 0);
}

TEST_F(D2xxDriverTest, portOpenTwice_secondOpenRefused)
{
    D2xxDriver& d = Load(kOneAdapter);
    std::uint32_t count = 0;
    ASSERT_EQ(d.CreateDeviceInfoList(count), ft::OK);
    FtHandle a = 0, b = 0;
    ASSERT_EQ(d.Open(0, a), ft::OK);
    EXPECT_EQ(d.Open(0, b), ft::DEVICE_NOT_OPENED);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(d.Close(a), ft::OK);
    EXPECT_EQ(d.Close(a), ft::INVALID_HANDLE);
}

// Open by PortId, power up in command mode, identify, read everything: the
// whole way of a connect, every D2XX call of the link on the way.
TEST_F(D2xxDriverTest, connectAndReadAll_throughEveryCall)
{
    D2xxDriver& d = Load(kOneAdapter);
    LinkEnv env{d, clock, log, nullptr, {}};
    const FtHandle h = OpenLink(env, 4001, kLinkBaud);
    ASSERT_NE(h, 0u);
    const auto id = ConnectDevice(env, h, false);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->firmwareVersion, 53);
    EXPECT_EQ(id->hardwareId, 5001);
    const ReadAllResult r = ReadAllExchange(env, h, false);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(hints.empty()) << hints.front();
    CloseLink(env, h);
}

TEST_F(D2xxDriverTest, lineErrorInModemStatus_readGetsNothing)
{
    struct Row {
        const char* lineErrors;
        std::uint32_t got;
    };
    // Four bytes turn up after the open; the third may come with a framing error.
    const Row rows[] = {{"[]", 4}, {R"([{"kind": "framing", "byte": 3}])", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lineErrors);
        D2xxDriver& d = Load(std::string(R"({"adapters": [{"chipType": 5, "portId": 4001, "eepromWords": {"10": 43520},
            "strayBytes": [{"atMs": 200, "bytes": [1, 2, 3, 4]}], "lineErrors": )") + r.lineErrors + "}]}");
        std::uint32_t n = 0;
        ASSERT_EQ(d.CreateDeviceInfoList(n), ft::OK);
        FtHandle h = 0;
        ASSERT_EQ(d.Open(0, h), ft::OK);
        ASSERT_EQ(d.SetTimeouts(h, 400, 0), ft::OK);
        std::uint8_t buf[4] = {};
        std::uint32_t got = 9;
        EXPECT_EQ(d.Read(h, buf, 4, got), ft::OK);
        EXPECT_EQ(got, r.got);
        d.Close(h);
        driver.reset();
    }
}

TEST_F(D2xxDriverTest, latencyTimerNotTaken_saidOncePerDriver)
{
    SetEnv("VORLO_FAKE_D2XX_FAIL", "latency");
    D2xxDriver& d = Load(kOneAdapter);
    std::uint32_t n = 0;
    ASSERT_EQ(d.CreateDeviceInfoList(n), ft::OK);
    for (int link = 0; link < 2; ++link) {
        FtHandle h = 0;
        ASSERT_EQ(d.Open(0, h), ft::OK);
        d.Close(h);
    }
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].find("16 ms statt 2 ms"), std::string::npos) << hints[0];
    EXPECT_NE(hints[0].find("4001"), std::string::npos) << hints[0];
}

TEST_F(D2xxDriverTest, cbusLevels_maskLayoutAndLevelsKeptAcrossReopen)
{
    D2xxDriver& d = Load(kOneAdapter);
    LinkEnv env{d, clock, log, nullptr, {}};
    std::uint32_t count = 0;
    ASSERT_EQ(d.CreateDeviceInfoList(count), ft::OK);
    FtHandle h = 0;
    ASSERT_EQ(d.Open(0, h), ft::OK);
    ASSERT_EQ(d.SetBitMode(h, 0xF2, ft::BITMODE_CBUS_BITBANG), ft::OK);
    ASSERT_EQ(SetCbusLines(env, h, 0x0F, 0x88), 0);
    ASSERT_EQ(SetCbusLines(env, h, 0x0F, 0x44), 0);
    std::uint8_t levels = 0;
    ASSERT_EQ(d.GetBitMode(h, levels), ft::OK);
    EXPECT_EQ(levels, 0x0E);
    d.Close(h);

    // Before this link enters CBUS mode, the levels last set on the adapter.
    ASSERT_EQ(d.Open(0, h), ft::OK);
    levels = 0;
    ASSERT_EQ(d.GetBitMode(h, levels), ft::OK);
    EXPECT_EQ(levels, 0x0E);
    d.Close(h);
}

TEST_F(D2xxDriverTest, cbusPinsNotIo_oneHintPerLink)
{
    // EEPROM word 0x0A erased (0xFFFF): CBUS2/3 are no I/O pins.
    D2xxDriver& d = Load(R"({"adapters": [{"chipType": 5, "portId": 4002}]})");
    LinkEnv env{d, clock, log, nullptr, {}};
    const FtHandle h = OpenLink(env, 4002, kLinkBaud);
    ASSERT_NE(h, 0u);
    SetCbusLines(env, h, 0x0F, 0x40);
    SetCbusLines(env, h, 0x0F, 0x44);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].find("4002"), std::string::npos) << hints[0];
    EXPECT_NE(hints[0].find("FT_Prog"), std::string::npos) << hints[0];
    CloseLink(env, h);
}

// Writes, reads that end on their count or the time-out, queue levels and
// purges reach the driver unchanged.
TEST_F(D2xxDriverTest, channelCalls_passStraightThrough)
{
    D2xxDriver& d = Load(kOneAdapter);
    LinkEnv env{d, clock, log, nullptr, {}};
    const FtHandle h = OpenLink(env, 4001, kLinkBaud);
    ASSERT_NE(h, 0u);
    CommandModePowerUp(env, h);
    ASSERT_EQ(d.SetTimeouts(h, 200, 0), ft::OK);

    // CMD_IDENTIFY: 3 bytes go out; echo and 5-byte answer come back.
    const std::uint8_t identify[3] = {0xF0, 0xFF, 0xEF};
    std::uint32_t written = 0;
    ASSERT_EQ(d.Write(h, identify, 3, written), ft::OK);
    EXPECT_EQ(written, 3u);
    std::uint32_t rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(d.GetStatus(h, rx, tx, ev), ft::OK);
    EXPECT_GT(tx, 0u) << "at 2400 baud the frame is still on its way";

    std::uint8_t buf[16] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(d.Read(h, buf, 3, got), ft::OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(buf[0], 0xF0);
    // Asking for more than comes ends at the time-out with what came.
    const double start = clock.NowMs();
    ASSERT_EQ(d.Read(h, buf, 16, got), ft::OK);
    EXPECT_EQ(got, 5u);
    EXPECT_GE(clock.NowMs() - start, 150.0);

    ASSERT_EQ(d.Write(h, identify, 3, written), ft::OK);
    clock.SleepMs(100);
    ASSERT_EQ(d.Purge(h, ft::PURGE_RX | ft::PURGE_TX), ft::OK);
    ASSERT_EQ(d.GetStatus(h, rx, tx, ev), ft::OK);
    EXPECT_EQ(rx, 0u);
    CloseLink(env, h);
}

TEST(D2xxCbusFunctions, ioModeFromTheFunctionWord)
{
    struct Row {
        std::uint32_t chip;
        std::uint16_t value;
        bool io;
    };
    const Row rows[] = {
        {ft::DEVICE_232R, 0xAA00, true},  {ft::DEVICE_232R, 0xAA31, true}, {ft::DEVICE_232R, 0x0A00, false},
        {ft::DEVICE_232R, 0xA100, false}, {ft::DEVICE_232R, 0xFFFF, false},
        {ft::DEVICE_X_SERIES, 0x0808, true}, {ft::DEVICE_X_SERIES, 0x0801, false},
        {ft::DEVICE_X_SERIES, 0x0008, false}, {ft::DEVICE_2232H, 0xAA00, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CbusPinsAreIo(r.chip, r.value), r.io) << r.chip << " " << std::hex << r.value;
    EXPECT_EQ(CbusFunctionWord(ft::DEVICE_232R), 0x0Au);
    EXPECT_EQ(CbusFunctionWord(ft::DEVICE_X_SERIES), 0x0Eu);
    EXPECT_EQ(CbusFunctionWord(ft::DEVICE_2232H), 0u);
}

TEST_F(D2xxDriverTest, unpluggedDuringRead_readFailsAtOnceAndCallsKeepFailing)
{
    D2xxDriver& d = Load(R"({"adapters": [{"chipType": 5, "portId": 4003, "eepromWords": {"10": 43520},
                             "unplugAtMs": 300}]})");
    std::uint32_t count = 0;
    ASSERT_EQ(d.CreateDeviceInfoList(count), ft::OK);
    FtHandle h = 0;
    ASSERT_EQ(d.Open(0, h), ft::OK);
    ASSERT_EQ(d.SetTimeouts(h, 1500, 0), ft::OK);
    std::uint8_t buf[42];
    std::uint32_t got = 99;
    const double start = clock.NowMs();
    EXPECT_EQ(d.Read(h, buf, sizeof buf, got), ft::IO_ERROR);
    EXPECT_LT(clock.NowMs() - start, 1400.0) << "the read ends at the unplug, not at its time-out";
    EXPECT_EQ(got, 0u);
    // The fake's wall clock may stand a hair before the unplug moment that
    // ended the read; the calls below are about the time after it.
    clock.SleepMs(50);
    std::uint32_t rx = 0, tx = 0, ev = 0;
    EXPECT_NE(d.GetStatus(h, rx, tx, ev), ft::OK);
    std::uint32_t written = 0;
    const std::uint8_t frame[3] = {0, 0xFF, 0xFF};
    EXPECT_NE(d.Write(h, frame, 3, written), ft::OK);
    d.Close(h); // the status of a close on a vanished adapter is nobody's concern
    EXPECT_EQ(d.Close(h), ft::INVALID_HANDLE) << "but the handle is released";
    ASSERT_EQ(d.CreateDeviceInfoList(count), ft::OK);
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace vorlo
