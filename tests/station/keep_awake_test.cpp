#include "station/keep_awake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vorlo::station {
namespace {

// Sets a variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class KeepAwakeWithoutBus : public ::testing::TestWithParam<const char*> {};

// A station on a PC without a reachable system bus keeps working: the object
// is built and destroyed as usual and says why the PC may still sleep.
TEST_P(KeepAwakeWithoutBus, isInactiveAndSaysWhy)
{
    const ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", GetParam());
    for (int i = 0; i < 2; ++i) {
        const KeepAwake awake("Test");
        EXPECT_FALSE(awake.Active());
        EXPECT_NE(awake.Problem().find("Rechner wach halten: "), std::string::npos) << awake.Problem();
        EXPECT_NE(awake.Problem().find("Ruhezustand"), std::string::npos) << awake.Problem();
        // Where libsystemd is installed the bus is the reason, else the library.
        EXPECT_TRUE(awake.Problem().find("Systembus") != std::string::npos ||
                    awake.Problem().find("libsystemd.so.0") != std::string::npos)
            << awake.Problem();
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, KeepAwakeWithoutBus,
                         ::testing::Values("unix:path=/nonexistent/vorlo-test/system_bus_socket", "garbage"));

} // namespace
} // namespace vorlo::station
