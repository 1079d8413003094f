/*
 * Checks that the scan of a process tree for programs that grab serial ports reports each known
 * name once and in a fixed order, and that the warning built from such names gives the advice that
 * fits. The scan takes its root folder as a parameter, so the table cases build a throwaway tree
 * of entry folders with comm files and pass that in place of the system's /proc. The warning tests
 * need no tree: they hand over lists of names and look for the few texts that matter.
 */
#include "station/serial_grabbers.h"

#include "common/udev_rule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace vorlo::station {
namespace {

namespace fs = std::filesystem;

// A /proc of its own: entry name -> comm contents. A value of "<dir>" makes
// comm a folder (unreadable as a file), "<none>" leaves it out.
class FakeProc {
public:
    // The process id and a counter that moves on with each object make up the folder name, so two
    // trees of one run, or two test processes side by side, do not share a folder.
    explicit FakeProc(const std::map<std::string, std::string>& entries)
        : root_(fs::temp_directory_path() / ("vorlo-proc-" + std::to_string(::getpid()) + "-" + std::to_string(count_++)))
    {
        // Leftovers of a run that died under the same process id would otherwise show up as extra
        // processes.
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& [name, comm] : entries) {
            fs::create_directories(root_ / name);
            if (comm == "<dir>")
                fs::create_directories(root_ / name / "comm");
            else if (comm != "<none>")
                std::ofstream(root_ / name / "comm") << comm;
        }
    }
    ~FakeProc() { fs::remove_all(root_); }
    const fs::path& Root() const { return root_; }

private:
    static inline int count_ = 0;
    fs::path root_;
};

struct GrabberCase {
    const char* name;
    std::map<std::string, std::string> entries;
    std::vector<std::string> expected;
};

class SerialPortGrabbersTest : public ::testing::TestWithParam<GrabberCase> {};

TEST_P(SerialPortGrabbersTest, namesEachRunningGrabberOnce)
{
    const FakeProc proc(GetParam().entries);
    EXPECT_EQ(SerialPortGrabbers(proc.Root()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialPortGrabbersTest,
    ::testing::Values(
        GrabberCase{"none", {{"1", "systemd\n"}, {"412", "bash\n"}, {"977", "modemmanager\n"}}, {}},
        GrabberCase{"modemManager", {{"1", "systemd\n"}, {"688", "ModemManager\n"}}, {"ModemManager"}},
        GrabberCase{"brltty", {{"1", "systemd\n"}, {"1203", "brltty\n"}}, {"brltty"}},
        // Several processes of one program (brltty runs one per device) are
        // one name; the order is fixed whatever the process ids.
        GrabberCase{"both",
                    {{"95", "brltty\n"}, {"96", "brltty\n"}, {"700", "ModemManager\n"}},
                    {"ModemManager", "brltty"}},
        // Gone or unreadable processes and folders that are no process
        // (/proc/sys, /proc/self's target under another name) are passed by.
        GrabberCase{"unreadableEntries",
                    {{"10", "<none>"},
                     {"11", "<dir>"},
                     {"12", ""},
                     {"sys", "ModemManager\n"},
                     {"13x", "ModemManager\n"},
                     {"14", "ModemManagerd\n"},
                     {"15", "brltty\n"}},
                    {"brltty"}}),
    [](const ::testing::TestParamInfo<GrabberCase>& info) { return std::string(info.param.name); });

TEST(SerialPortGrabbers, missingProcRoot_findsNothing)
{
    // A root that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(SerialPortGrabbers("/nonexistent/vorlo-proc").empty());
}

TEST(SerialGrabberWarning, saysWhatToDoForEachGrabber)
{
    EXPECT_EQ(SerialGrabberWarning({}), "");

    const auto mm = SerialGrabberWarning({"ModemManager"});
    EXPECT_NE(mm.find("ID_MM_DEVICE_IGNORE"), std::string::npos) << mm;
    EXPECT_NE(mm.find(kUdevRuleFile), std::string::npos) << mm;
    EXPECT_NE(mm.find("systemctl disable --now ModemManager"), std::string::npos) << mm;
    EXPECT_EQ(mm.find('\n'), std::string::npos) << mm;

    const auto brl = SerialGrabberWarning({"brltty"});
    EXPECT_NE(brl.find("brltty.service"), std::string::npos) << brl;
    // The udev rule is advice for ModemManager alone, so naming it here would send the user after
    // the wrong cause.
    EXPECT_EQ(brl.find("ID_MM_DEVICE_IGNORE"), std::string::npos) << "the rule does not stop brltty: " << brl;

    const auto both = SerialGrabberWarning({"ModemManager", "brltty"});
    // Two grabbers give their two single warnings joined by one space, still on one line.
    EXPECT_EQ(both, mm + " " + brl);
    EXPECT_EQ(both.find('\n'), std::string::npos) << both;
}

} // namespace
} // namespace vorlo::station
