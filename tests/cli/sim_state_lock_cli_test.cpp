// The simulated devices of one state file are one set of devices: a second
// program finds their adapter held, as a real adapter opened elsewhere is,
// and nothing it does can overwrite what the first one saves. And the name
// of the udev rule is the same wherever it is given.

#include "tests/cli/cli_run.h"

#include "common/udev_rule.h"
#include "sim/state_lock.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;

// Another program holding the state file, as a second vorlo would.
class HeldElsewhere {
public:
    explicit HeldElsewhere(const std::string& statePath)
        : fd_(::open(sim::StateLockPath(statePath).c_str(), O_RDWR | O_CREAT, 0666))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldElsewhere() { ::close(fd_); }

private:
    int fd_;
};

TEST(CliSimStateLock, secondProgramOnTheSameState_isRefusedAsBusy_nothingLost)
{
    TempDir dir;
    const auto state = dir.Path("state.json");
    const std::vector<std::string> sim = {"--sim", "--virtual-time", "--history", "off", "--sim-state", state};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), sim.begin(), sim.end());
        return Vorlo(args);
    };
    ASSERT_EQ(run({"eeprom", "write", "0x20", "17", "--yes"}).status, 0);
    const std::string before = dir.Read("state.json");
    {
        HeldElsewhere other(state);
        const auto refused = run({"--json", "eeprom", "write", "0x20", "99", "--yes"});
        EXPECT_EQ(refused.status, 1) << refused.err;
        const auto doc = nlohmann::json::parse(refused.out);
        EXPECT_EQ(doc["error"]["code"], "adapter-busy");
        EXPECT_TRUE(Has(Lines(refused.err).back(), "vorlo eeprom write: ")) << refused.err;
        EXPECT_TRUE(Has(Lines(refused.err).back(), "von einem anderen Programm belegt")) << refused.err;
        EXPECT_EQ(dir.Read("state.json"), before);
    }
    // Released, the same command goes through and sees the first one's write.
    const auto read = run({"eeprom", "read", "0x20"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "0x11")) << read.out;
}

// The hint itself is checked against the real backend, under umockdev
// (tests/umockdev/list_smoke.sh).
TEST(UdevRule, thePackagedFileIsTheOneTheHintsName)
{
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VORLO_SOURCE_DIR) / "packaging" / kUdevRuleFile));
}

// Simulated adapters that are all taken: what to check is the simulator's,
// not cables, drivers and group rights.
TEST(CliSimStateLock, noUsableSimulatedAdapter_listsTheSimulatorsChecksOnly)
{
    TempDir dir;
    const auto busy = dir.Write(
        "busy.json", R"({"adapters":[{"chipType":5,"portId":1,"heldOpenElsewhere":true,"device":{}}]})");
    const auto state = dir.Path("state.json");
    const auto list = Vorlo({"--sim=" + busy, "--sim-state", state, "list"});
    EXPECT_EQ(list.status, 1);
    EXPECT_TRUE(Has(list.err, "Kein nutzbarer Adapter gefunden. Zu prüfen:\n"
                              "  - Nennt das Szenario Adapter? vorlo --sim list --all zeigt jeden simulierten Adapter.\n"
                              "  - Arbeitet ein anderes Programm mit den simulierten Geräten in " +
                                  state + "?"))
        << list.err;
    for (const char* real : {"udev", "plugdev", "eingesteckt", "vorlo --sim list\n"})
        EXPECT_FALSE(Has(list.err, real)) << real << "\n" << list.err;
}

} // namespace
} // namespace vorlo::cli
