// Every file a command writes, on every kind of target: either the whole
// file, or exit 1 with the file and the system's reason on the last line,
// no success line and nothing half-written left behind.

#include "tests/cli/cli_run.h"
#include "tests/update/hex_text.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;
using vorlo::test::Data;
using vorlo::test::kEnd;

const std::string kSettings = "[settings]\nVersion=532\nOutput=0\nOn=194\nOff=197\nDynTime=500\nLED1Logic=4\n"
                              "LED2Logic=8\nLED3Logic=16\nVibration=1\nLED1Bright=2\nLED2Bright=2\nLED3Bright=2\n"
                              "FlashTime=50\nLG1=127\nLG2=0\nReaction=1\nLegend=x\n";

struct Writer {
    const char* name; // the command as its failure line names it
    std::function<std::vector<std::string>(const TempDir&, const std::string& target)> args;
    const char* success; // what standard output says only when the file was written
    // Why a device as the target is refused when the command reads the file too.
    const char* deviceRefused = nullptr;
};

std::vector<Writer> Writers()
{
    // No history store either: it would be a file under the same limits.
    const std::vector<std::string> sim = {"--history", "off", "--sim", "--virtual-time"};
    auto with = [sim](std::vector<std::string> rest) {
        rest.insert(rest.begin(), sim.begin(), sim.end());
        return rest;
    };
    return {
        {"save", [with](const TempDir&, const std::string& t) { return with({"save", t}); }, "Einstellungen gespeichert"},
        {"eeprom dump", [with](const TempDir&, const std::string& t) { return with({"eeprom", "dump", t}); }, "gesichert"},
        {"settings normalize",
         [](const TempDir& d, const std::string& t) {
             return std::vector<std::string>{"settings", "normalize", d.Write("in.ini", kSettings), t};
         },
         ""},
        {"image",
         [](const TempDir& d, const std::string& t) {
             return std::vector<std::string>{"image", d.Write("fw.hex", Data(0, 16) + "\n" + kEnd + "\n"), "--out", t};
         },
         ""},
        // The simulated device's memory is a file too: a write it could not keep did not happen.
        {"eeprom write",
         [](const TempDir&, const std::string& t) {
             return std::vector<std::string>{"--history", "off", "--sim", "--virtual-time", "--sim-state", t,
                                             "eeprom", "write", "0x20", "17", "--yes"};
         },
         "0x11", "keine gewöhnliche Datei"},
    };
}

std::string LastLine(const std::string& text)
{
    const auto lines = Lines(text);
    return lines.empty() ? std::string() : lines.back();
}

// Names in the folder, fixtures included, so that a left-over temporary file
// shows. The lock file beside a simulator state file stays by design.
std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with(".lock")) names.insert(name);
    }
    return names;
}

// Files may grow to limit bytes while it lives (ulimit -f).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

bool IsCharDevice(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(CliWriteTargets, everyWritingCommand_onEveryKindOfTarget)
{
    ASSERT_TRUE(IsCharDevice("/dev/full"));
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const std::string failurePrefix = std::string("vorlo ") + w.name + ": ";
        {
            // A new file, and a second run that replaces it: whole each time.
            TempDir dir;
            const auto target = dir.Path("out.file");
            for (int run = 0; run < 2; ++run) {
                const testing::Run r = Vorlo(w.args(dir, target));
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(Has(r.out, w.success)) << r.out;
                EXPECT_FALSE(dir.Read("out.file").empty());
            }
            for (const auto& name : Names(dir.Path("")))
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
        struct Bad {
            const char* what;
            std::function<std::string(const TempDir&)> target;
            int error; // whose words the reason holds; 0: any
            rlim_t sizeLimit;
        };
        const Bad bads[] = {
            {"/dev/full", [](const TempDir&) { return std::string("/dev/full"); }, ENOSPC, RLIM_INFINITY},
            {"a folder",
             [](const TempDir& d) {
                 std::filesystem::create_directory(d.Path("folder"));
                 return d.Path("folder");
             },
             0, RLIM_INFINITY},
            {"a missing folder", [](const TempDir& d) { return d.Path("missing/out.file"); }, ENOENT, RLIM_INFINITY},
            {"a full disk", [](const TempDir& d) { return d.Path("out.file"); }, EFBIG, 80},
        };
        for (const Bad& b : bads) {
            SCOPED_TRACE(b.what);
            TempDir dir;
            const auto args = w.args(dir, b.target(dir));
            const auto before = Names(dir.Path(""));
            testing::Run r;
            {
                FileSizeLimit limit(b.sizeLimit);
                r = Vorlo(args);
            }
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            const std::string last = LastLine(r.err);
            EXPECT_EQ(last.rfind(failurePrefix, 0), 0u) << r.err;
            EXPECT_TRUE(Has(last, b.target(dir))) << last;
            const bool device = std::string(b.what) == "/dev/full";
            // The system's words in the language the run has just set up.
            const std::string reason = b.error != 0 ? std::strerror(b.error) : "";
            EXPECT_TRUE(Has(last, device && w.deviceRefused ? std::string(w.deviceRefused) : reason)) << last;
            if (*w.success != '\0') {
                EXPECT_FALSE(Has(r.out, w.success)) << r.out;
            }
            // Nothing new beside the target, nothing half-written in its place.
            EXPECT_EQ(Names(dir.Path("")), before);
            EXPECT_TRUE(IsCharDevice("/dev/full"));
        }
    }
}

// Every close of the link saves the simulated devices again; a state file
// that cannot be written is said once, as the last line, and fails the command.
TEST(CliWriteTargets, stateFileCutShort_saidOnceAsTheLastLine)
{
    TempDir dir;
    const auto state = dir.Path("state.json");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--sim-state", state, "identify"}).status, 0);
    testing::Run r;
    {
        FileSizeLimit limit(0);
        r = Vorlo({"--sim", "--virtual-time", "--sim-state", state, "eeprom", "write", "0x21", "5", "--yes"});
    }
    EXPECT_EQ(r.status, 1);
    const std::string said = "vorlo eeprom write: " + state + ": Zustandsdatei des Simulators nicht schreibbar: " +
                             std::strerror(EFBIG);
    EXPECT_EQ(LastLine(r.err), said) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
}

// A trace is a record beside the command's work: one that could not be
// written completely is said, and the command's own result stays.
TEST(CliWriteTargets, traceCutShort_isSaid_theResultStays)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string target;
        rlim_t sizeLimit;
        int error;
    } cases[] = {
        {"/dev/full", "/dev/full", RLIM_INFINITY, ENOSPC},
        {"a full disk", dir.Path("t.txt"), 200, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::Run r;
        {
            FileSizeLimit limit(c.sizeLimit);
            r = Vorlo({"--history", "off", "--sim", "--virtual-time", "--json", "--trace", c.target, "identify"});
        }
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string said = "vorlo identify: --trace: kann \"" + c.target + "\" nicht vollständig schreiben: " +
                                 std::strerror(c.error) + "; die Aufzeichnung wurde verworfen";
        EXPECT_EQ(LastLine(r.err), said) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["ok"], true);
        EXPECT_EQ(doc["traceError"], said.substr(std::string("vorlo identify: ").size()));
        EXPECT_FALSE(std::filesystem::exists(dir.Path("t.txt")));
    }
    // A whole trace has no such key.
    const auto good = Vorlo({"--sim", "--virtual-time", "--json", "--trace", dir.Path("t.txt"), "identify"});
    EXPECT_FALSE(nlohmann::json::parse(good.out).contains("traceError"));
    EXPECT_TRUE(Has(dir.Read("t.txt"), " tx F0 FF EF"));
}

} // namespace
} // namespace vorlo::cli
