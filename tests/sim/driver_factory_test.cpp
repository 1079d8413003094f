#include "frontend/driver_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vorlo::sim::test {
namespace {

// A station's slots each take a driver of one choice: the scenario is read
// once, at the first, and the drivers share it but not their devices.
TEST(DriverFactory, scenarioReadOnce_driversOwnTheirDevices)
{
    const std::string path = ::testing::TempDir() + "factory-scenario.json";
    std::ofstream(path) << R"({"adapters": [{"chipType": 5, "portId": 1}, {"chipType": 5, "portId": 2}]})";
    DriverChoice choice;
    choice.simulated = true;
    choice.scenarioPath = path;
    DriverFactory factory(choice);
    VirtualClock clock;
    DriverResult first = factory.Make(clock);
    ASSERT_NE(first.driver, nullptr) << first.error;
    // Gone from the disk: the drivers after the first never read it again.
    std::filesystem::remove(path);
    DriverResult second = factory.Make(clock);
    ASSERT_NE(second.driver, nullptr) << second.error;

    std::uint32_t count = 0;
    EXPECT_EQ(second.driver->CreateDeviceInfoList(count), ft::OK);
    EXPECT_EQ(count, 2u);
    FtHandle a = 0, b = 0;
    EXPECT_EQ(first.driver->Open(0, a), ft::OK);
    // The same adapter open in the first driver is the second's own to open.
    EXPECT_EQ(second.driver->Open(0, b), ft::OK);
    EXPECT_EQ(first.driver->Close(a), ft::OK);
    EXPECT_EQ(second.driver->Close(b), ft::OK);

    // Without a factory, the file is read each time, and now it is missing.
    const DriverResult alone = MakeDriver(choice, clock);
    EXPECT_EQ(alone.driver, nullptr);
    EXPECT_EQ(alone.error.rfind(path + ": Szenariodatei nicht lesbar: ", 0), 0u) << alone.error;
}

TEST(DriverFactory, unreadableScenario_everyDriverGetsItsError)
{
    const std::string path = ::testing::TempDir() + "factory-not-json.json";
    std::ofstream(path) << "{\"adapters\": [}";
    DriverChoice choice;
    choice.simulated = true;
    choice.scenarioPath = path;
    DriverFactory factory(choice);
    VirtualClock clock;
    for (int i = 0; i < 2; ++i) {
        const DriverResult r = factory.Make(clock);
        EXPECT_EQ(r.driver, nullptr);
        EXPECT_EQ(r.error, path + ": die Szenariodatei ist kein gültiges JSON: Fehler in Zeile 1, Spalte 15");
    }
    std::filesystem::remove(path);
}

} // namespace
} // namespace vorlo::sim::test
