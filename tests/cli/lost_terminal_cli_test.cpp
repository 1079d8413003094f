// A terminal that goes away (a dropped ssh session, a reader that closed the
// pipe) never cuts a device change short: the command finishes, records
// its work and exits with its own status. Ctrl-C and SIGTERM stop it at a
// frame, as they always did; a read-only or endless command ends there on
// any of them.

#include "tests/cli/cli_run.h"
#include "tests/update/hex_text.h"

#include <nlohmann/json.hpp>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;
using vorlo::test::Data;
using vorlo::test::kEnd;

// The built-in device on PortId 305419896, with the signal raised once the
// scenario clock passes atMs.
std::string SignalScenario(const TempDir& dir, const std::string& signal, int atMs)
{
    return "--sim=" + dir.Write(signal + ".json", R"({"adapters":[{"chipType":5,"portId":305419896,"device":{}}],)"
                                                  R"("interrupt":{"atMs":)" +
                                                      std::to_string(atMs) + R"(,"signal":")" + signal + "\"}}");
}

// Settings that differ from the built-in device's in every field a send checks.
const std::string kChanged = "[settings]\nVersion=532\nOutput=1\nOn=150\nOff=160\nDynTime=700\nLED1Logic=5\n"
                             "LED2Logic=9\nLED3Logic=17\nVibration=0\nLED1Bright=3\nLED2Bright=3\nLED3Bright=3\n"
                             "FlashTime=70\nLG1=100\nLG2=5\nReaction=2\nLegend=changed\n";

struct Command {
    const char* name;
    int atMs; // the scenario time at which the signal arrives: in the middle of the work
    std::vector<std::string> (*args)(const TempDir&);
};

const Command kCommands[] = {
    {"send", 1500, [](const TempDir& d) { return std::vector<std::string>{"send", d.Write("p.ini", kChanged), "--yes"}; }},
    {"flash", 6000,
     [](const TempDir& d) {
         std::string hex;
         for (std::uint16_t a = 0; a < 640; a += 32) hex += Data(a, 32) + "\n";
         return std::vector<std::string>{"flash", d.Write("fw.hex", hex + kEnd + "\n"), "--yes"};
     }},
    {"watch", 3000, [](const TempDir&) { return std::vector<std::string>{"watch"}; }},
};

TEST(CliLostTerminal, signalsDuringSendFlashAndWatch)
{
    for (const Command& c : kCommands) {
        for (const std::string signal : {"SIGPIPE", "SIGHUP", "SIGTERM", "SIGINT"}) {
            SCOPED_TRACE(std::string(c.name) + " " + signal);
            TempDir dir;
            const auto state = dir.Path("state.json");
            const auto history = dir.Path("history.sqlite");
            const std::vector<std::string> same = {"--sim", "--virtual-time", "--sim-state", state, "--history", "off"};
            auto on = [&](std::vector<std::string> args) {
                args.insert(args.begin(), same.begin(), same.end());
                return Vorlo(args);
            };
            const auto updatesBefore = nlohmann::json::parse(on({"--json", "info"}).out)["updates"];

            std::vector<std::string> args = {SignalScenario(dir, signal, c.atMs), "--virtual-time", "--sim-state",
                                             state, "--history", history};
            for (const auto& a : c.args(dir)) args.push_back(a);
            const auto r = Vorlo(args);
            const bool lostTerminal = signal == "SIGPIPE" || signal == "SIGHUP";
            const std::string command = c.name;
            const auto after = on({"--json", "info"});
            const auto updates = nlohmann::json::parse(after.out)["updates"];

            if (command == "watch") {
                // Its normal end, whatever ended it, with its closing line.
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(Has(Lines(r.out).back(), "watch beendet:")) << r.out;
                EXPECT_TRUE(Has(Lines(r.out).back(), "(" + signal + ")")) << r.out;
                EXPECT_EQ(updates, updatesBefore);
                continue;
            }
            const auto records = nlohmann::json::parse(
                Vorlo({"--history", history, "history", "--include-simulated", "--json"}).out)["records"];
            ASSERT_EQ(records.size(), 1u) << r.err;
            const auto& record = records[0];
            EXPECT_EQ(record["operation"], command);
            if (lostTerminal) {
                // The work is done, recorded and reported as done.
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(record["ok"], true);
                if (command == "send") {
                    const auto diff = on({"diff", dir.Path("p.ini")});
                    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
                } else {
                    EXPECT_TRUE(Has(r.out, "Programmierung erfolgreich!")) << r.out;
                    EXPECT_EQ(updates, updatesBefore.get<int>() + 1);
                }
            } else {
                EXPECT_EQ(r.status, 130) << r.err;
                EXPECT_TRUE(Has(Lines(r.err).back(), "vorlo " + command + ": unterbrochen (" + signal + "): "))
                    << r.err;
                EXPECT_EQ(record["ok"], false);
                EXPECT_EQ(record["errorCode"], "interrupted");
                if (command == "flash") {
                    // Cut in the middle of its blocks: the device stays in its
                    // bootloader until a flash completes, and then counts one update.
                    EXPECT_NE(after.status, 0) << after.out;
                    EXPECT_TRUE(Has(r.err, "das Gerät wartet in seinem Bootloader")) << r.err;
                    const auto again = on(c.args(dir));
                    EXPECT_EQ(again.status, 0) << again.out << again.err;
                    EXPECT_EQ(nlohmann::json::parse(on({"--json", "info"}).out)["updates"],
                              updatesBefore.get<int>() + 1);
                }
            }
        }
    }
}

// A read ends on a lost terminal as on Ctrl-C: at a frame, with its status.
TEST(CliLostTerminal, readOnlyCommand_endsAtAFrame)
{
    TempDir dir;
    const auto r = Vorlo({SignalScenario(dir, "SIGHUP", 0), "--virtual-time", "--history", "off", "read"});
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(Has(Lines(r.err).back(), "vorlo read: unterbrochen (SIGHUP): nichts mehr gesendet")) << r.err;
}

} // namespace
} // namespace vorlo::cli
