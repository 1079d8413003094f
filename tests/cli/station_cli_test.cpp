// vorlo station through the whole command: the day scenario as a newcomer
// runs it from the README, in text, JSON Lines and the history.

#include "tests/cli/cli_run.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>

namespace vorlo::cli {
namespace {
namespace testing = vorlo::cli::testing;
using testing::Vorlo;
using testing::Lines;
using testing::Has;
using testing::TempDir;
} // namespace
namespace {

using Json = nlohmann::json;

// VORLO_SCENARIO_DIR has to expand to a string literal, because adjacent literals are joined here
// at compile time. kDay is a complete option, while kRecipe is a bare path that goes after the
// station command.
const std::string kDay = "--sim=" VORLO_SCENARIO_DIR "/station-day.json";
const std::string kRecipe = VORLO_SCENARIO_DIR "/station-recipe.ini";

// Json::parse throws on a line that is not JSON, so a stray message between the events fails the
// calling test instead of being skipped.
std::vector<Json> Events(const std::string& text)
{
    std::vector<Json> events;
    for (const auto& line : Lines(text)) events.push_back(Json::parse(line));
    return events;
}

// Three runs share one history file: the first writes it, the next two read it back. The same
// totals, 9 + 2 + 1 = 12, must come out of the event stream, the summary and the single records.
TEST(StationCli, theDayEndsWithNinePassedTwoFailedOneAborted_inJsonLinesAndTheHistory)
{
    TempDir dir;
    const std::string history = "--history=" + dir.Path("h.sqlite");
    const testing::Run run = Vorlo({kDay, "--virtual-time", history, "--json", "station", kRecipe, "--units", "12", "--lot", "L1",
                           "--operator", "Anna"});
    // The closing line counts failed and aborted units together, 2 + 1 = 3 of 12, and one such
    // unit is enough to make the status 1.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.err).back(), "vorlo station: 3 von 12 Geräten nicht bestanden");

    // A closed list: an event with a name not in it fails the test, so a new event has to be added
    // here too. Not every name has to occur in this run.
    const std::set<std::string> documented = {"station-started", "slot-added", "slot-removed", "unit-started",
                                              "step-finished", "unit-finished", "unit-removed", "hub-reset",
                                              "station-stopped"};
    // Keyed by unit number, so the size of 12 asserted below needs twelve distinct numbers. The
    // map's ascending order also matters further down.
    std::map<int, Json> finished;
    for (const auto& e : Events(run.out)) {
        EXPECT_TRUE(documented.count(e["event"])) << e.dump();
        EXPECT_TRUE(e.contains("ms")) << e.dump();
        if (e["event"] != "unit-finished") continue;
        for (const char* key : {"slot", "portId", "unit", "result", "steps", "hardwareId", "firmwareBefore",
                                "firmwareAfter", "recipeSha256"})
            EXPECT_TRUE(e.contains(key)) << key << " in " << e.dump();
        finished[e["unit"]] = e;
    }
    ASSERT_EQ(finished.size(), 12u);
    // Per slot: what its three units were meant to end as.
    std::map<std::string, std::vector<std::string>> bySlot;
    // Units are visited in ascending number, so each slot's vector holds its results in unit
    // order. The comparisons below depend on that: pass, fail, pass is not the same as pass, pass,
    // fail.
    for (const auto& [unit, e] : finished) bySlot[e["slot"]].push_back(e["result"]);
    EXPECT_EQ(bySlot["Platz 1"], (std::vector<std::string>{"pass", "pass", "fail"}));
    EXPECT_EQ(bySlot["Platz 2"], (std::vector<std::string>{"pass", "fail", "pass"}));
    EXPECT_EQ(bySlot["Platz 3"], (std::vector<std::string>{"pass", "aborted", "pass"}));
    EXPECT_EQ(bySlot["Platz 4"], (std::vector<std::string>{"pass", "pass", "pass"}));
    // Counts the units that came with firmware 53, left with 54 and passed. The aborted unit also
    // came with 53 but ended in the firmware step, so it is not among the three.
    int flashed = 0;
    for (const auto& [unit, e] : finished) {
        if (e["result"] == "fail") {
            EXPECT_EQ(e["step"], "settings");
            EXPECT_EQ(e["error"]["code"], "verification-failed");
        }
        if (e["result"] == "aborted") {
            EXPECT_EQ(e["step"], "firmware");
            EXPECT_EQ(e["firmwareBefore"], 53);
        }
        if (e["result"] == "pass" && e["firmwareBefore"] == 53) {
            EXPECT_EQ(e["firmwareAfter"], 54);
            ++flashed;
        }
    }
    EXPECT_EQ(flashed, 3);
    // The totals are read from the last event, which also proves that nothing follows
    // station-stopped in the stream.
    const Json stopped = Events(run.out).back();
    EXPECT_EQ(stopped["event"], "station-stopped");
    EXPECT_EQ(stopped["passed"], 9);
    EXPECT_EQ(stopped["failed"], 2);
    EXPECT_EQ(stopped["aborted"], 1);

    // One record per unit, each naming its lot, slot and operator.
    const testing::Run summary = Vorlo({history, "--json", "history", "--lot", "L1", "--summary"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    const Json s = Json::parse(summary.out)["summary"];
    EXPECT_EQ(s["units"], 12);
    EXPECT_EQ(s["passed"], 9);
    EXPECT_EQ(s["failed"], 2);
    EXPECT_EQ(s["aborted"], 1);
    // Filters by operation as well as by lot, so the twelve records are the units' own.
    const testing::Run records = Vorlo({history, "--json", "history", "--lot", "L1", "--operation", "station-unit"});
    ASSERT_EQ(records.status, 0) << records.err;
    const Json list = Json::parse(records.out)["records"];
    ASSERT_EQ(list.size(), 12u);
    for (const auto& r : list) {
        EXPECT_EQ(r["user"], "Anna") << r.dump();
        // The details may arrive as an object or as a string holding JSON text; both forms are
        // brought to one object before the checks.
        const Json d = r["details"].is_string() ? Json::parse(r["details"].get<std::string>()) : r["details"];
        EXPECT_EQ(d["lot"], "L1");
        EXPECT_EQ(d["recipe"], "Vorlo 5 Serie A");
        // A unit lists its steps up to and including the one that ended it. With connect,
        // firmware, settings and final-read in that order, a pass has 4, a failure in settings 3
        // and the abort in firmware 2.
        EXPECT_EQ(d["steps"].size(), d["result"] == "pass" ? 4u : d["step"] == "settings" ? 3u : 2u) << d.dump();
    }
}

TEST(StationCli, withoutATerminalEachEventIsALine_andTheSummaryCloses)
{
    // Without --operator the board names whom the records name.
#ifdef _WIN32
    _putenv_s("VORLO_OPERATOR", "Ute");
#else
    // The last argument, 1, replaces a value already set in the environment the tests run in, so
    // the expected name does not depend on it.
    setenv("VORLO_OPERATOR", "Ute", 1);
#endif
    const testing::Run run = Vorlo({kDay, "--virtual-time", "--history=off", "station", kRecipe, "--units", "12"});
#ifdef _WIN32
    // An empty value removes the variable on Windows, which matches unsetenv below. This happens
    // before the first assertion, as a failed ASSERT returns from the test and would otherwise
    // leave the name set for later ones.
    _putenv_s("VORLO_OPERATOR", "");
#else
    unsetenv("VORLO_OPERATOR");
#endif
    EXPECT_EQ(run.status, 1);
    const auto lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Rezept: Vorlo 5 Serie A (8488b2136113)  Bediener: Ute");
    // The yield leaves the aborted unit out: 9 / (9 + 2) = 81.8 %, where 9 / 12 would give 75 %.
    // The hourly rate is compared exactly too, so a change to the scenario's timing changes this
    // line.
    EXPECT_EQ(lines.back(),
              "Zusammenfassung: 9 bestanden, 2 Fehler, 0 Störungen, 1 abgebrochen; Ausbeute 81,8 %; "
              "241 Einheiten/h");
    // Unit 7 is the second one on Platz 3, the same place where the JSON test expects "aborted".
    EXPECT_TRUE(Has(run.out, "[Platz 3] Einheit 7: ABGEBROCHEN im Schritt firmware")) << run.out;
}

TEST(StationCli, aRecipeThatFailsItsCheckStartsNothing)
{
    TempDir dir;
    // Two separate mistakes, a misspelt key and a retries value that is not a number, so that the
    // check has to go on past the first problem it meets.
    const std::string bad = dir.Write("bad.ini", "[recipe]\nname=x\nhardwarId=5001\nretries=x\n");
    const testing::Run check = Vorlo({"station", "--check", bad});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(Has(Lines(check.err).back(), "gemeint ist wohl \"hardwareId\"")) << check.err;
    const testing::Run json = Vorlo({kDay, "--virtual-time", "--json", "station", bad});
    EXPECT_EQ(json.status, 1);
    // The whole output is parsed as one document. Had the station begun its event stream, the
    // second line would make the parse throw, so this also shows that nothing was started.
    const Json doc = Json::parse(json.out);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_EQ(doc["error"]["code"], "bad-file");
    // A lower bound, so further complaints about this recipe do not break the test as long as at
    // least two are reported.
    EXPECT_GE(doc["problems"].size(), 2u);

    const testing::Run good = Vorlo({"station", "--check", kRecipe});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(Has(good.out, "Schritte: connect, firmware, settings, final-read")) << good.out;

    // --sim-state together with this station run is refused with status 2, the status of a usage
    // error, unlike the 1 for a bad recipe.
    const testing::Run state = Vorlo({kDay, "--sim-state=" + dir.Path("s.json"), "station", kRecipe});
    EXPECT_EQ(state.status, 2);
}

// Ctrl-C while a unit runs: that unit finishes and passes, the next one put
// in is not started, and the station ends as asked, not as interrupted.
TEST(StationCli, ctrlCStopsTakingUnitsAndLetsTheRunningOneFinish)
{
    TempDir dir;
    const std::string unit = R"({"firmwareVersion": 54, "hardwareId": 5001,
        "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1]})";
    // The signal at 1500 ms falls after the first unit goes in at 500 and well before it is taken
    // out at 9000. The second goes in at 10000, so a station still taking units would start it.
    const std::string scenario = dir.Write(
        "s.json", R"({"interrupt": {"atMs": 1500, "signal": "SIGINT"}, "adapters": [{"chipType": 5, "portId": 4001,
        "units": [{"insertAtMs": 500, "removeAtMs": 9000, "device": )" +
                      unit + R"(}, {"insertAtMs": 10000, "device": )" + unit + "}]}]}");
    const std::string recipe = dir.Write(
        "r.ini", "[recipe]\nname=x\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR "/station-settings.ini\n");
    // No --units here, so --for is what bounds the run should the interrupt not end it; 60 s
    // leaves ample time for the second unit to be wrongly started.
    const testing::Run run = Vorlo({"--sim=" + scenario, "--virtual-time", "--json", "station", recipe, "--for", "60s"});
    EXPECT_EQ(run.status, 0) << run.err;
    int started = 0;
    for (const auto& e : Events(run.out)) {
        // The comparison binds tighter than +=, so this adds 1 for a match and 0 otherwise.
        started += e["event"] == "unit-started";
        if (e["event"] == "unit-finished") {
            EXPECT_EQ(e["result"], "pass") << e.dump();
        }
    }
    // Exactly one: zero would mean the signal came before the first unit was running, two that the
    // station went on taking units.
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(Has(run.err, "keine neuen Geräte")) << run.err;
}

// What the station cannot do is refused before it starts, as a usage error,
// and a lot is a name on the station as in the history's filter.
TEST(StationCli, aTraceOrABlankLotIsRefusedBeforeAnythingStarts)
{
    TempDir dir;
    const std::string trace = dir.Path("t.txt");
    const std::string blankLot = "--lot: erwartet den Namen eines Loses, erhalten einen leeren Text";
    // The blank lot is tried empty, as a space and, for history, as a space and a tab. Both
    // commands must give the same sentence, which is why the text is shared.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{kDay, "--virtual-time", "--trace", trace, "station", kRecipe}, "--trace gilt nicht für station"},
        {{kDay, "--virtual-time", "station", kRecipe, "--lot", ""}, blankLot},
        {{kDay, "--virtual-time", "station", kRecipe, "--lot", " "}, blankLot},
        {{"history", "--lot", ""}, blankLot},
        {{"history", "--lot", " \t"}, blankLot},
    };
    for (const auto& c : cases)
        for (const bool json : {false, true}) {
            std::vector<std::string> args = c.args;
            // Put at the front so that it stands before the command name, in the cases that begin
            // with "history" as well.
            if (json) args.insert(args.begin(), "--json");
            const testing::Run run = Vorlo(args);
            SCOPED_TRACE(c.reason + (json ? " --json" : ""));
            EXPECT_EQ(run.status, 2) << run.err;
            // The reason must be on the first line of the error output, with --json too; there the
            // document on standard output comes in addition to it.
            EXPECT_TRUE(Has(Lines(run.err).front(), c.reason)) << run.err;
            if (json) {
                const Json doc = Json::parse(run.out);
                EXPECT_EQ(doc["exitStatus"], 2);
                EXPECT_EQ(doc["error"]["code"], "usage");
            } else {
                EXPECT_EQ(run.out, "");
            }
            // Checked for each case, though just the first one names the trace: the directory is
            // fresh, so a file at this path could only come from a refused run.
            EXPECT_FALSE(std::filesystem::exists(trace));
        }
    const testing::Run english = Vorlo({"--lang", "en", kDay, "--trace", trace, "station", kRecipe});
    EXPECT_TRUE(Has(english.err, "--trace does not apply to station")) << english.err;
}

// A history that must hold every record and loses one: the station takes no
// new unit, lets the running one finish, says why in the stream and ends
// with the history's failure, its reason last and once.
TEST(StationCli, aRequiredHistoryThatLosesRecords_stopsTakingUnitsAndFails)
{
    TempDir dir;
    // A directory under the database's name makes opening it fail even for a privileged user, whom
    // a mere lack of write permission would not stop.
    std::filesystem::create_directories(dir.Path("folder.sqlite")); // no file can be made there
    const std::string unit = R"({"firmwareVersion": 54, "hardwareId": 5001,
        "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1]})";
    const std::string scenario = dir.Write(
        "s.json", R"({"adapters": [{"chipType": 5, "portId": 4001,
        "units": [{"insertAtMs": 500, "removeAtMs": 9000, "device": )" +
                      unit + R"(}, {"insertAtMs": 10000, "device": )" + unit + "}]}]}");
    const std::string recipe = dir.Write(
        "r.ini", "[recipe]\nname=x\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR "/station-settings.ini\n");
    // Only the end of the sentence is fixed, as the check below leaves open what stands between
    // the command's name and it.
    const std::string reasonEnd = "Einträge im Verlauf wurden weder gespeichert noch zurückgehalten (--history-required)";
    // Both passes use the same scenario, recipe and unusable history, so the option alone accounts
    // for the different outcome.
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "required" : "not required");
        std::vector<std::string> args = {"--sim=" + scenario, "--virtual-time", "--history", dir.Path("folder.sqlite"),
                                         "--json", "station", recipe, "--units", "2"};
        if (required) args.insert(args.begin(), "--history-required");
        const testing::Run run = Vorlo(args);
        int started = 0, finished = 0, notices = 0;
        for (const auto& e : Events(run.out)) {
            started += e["event"] == "unit-started";
            finished += e["event"] == "unit-finished";
            // The event's name is tested first because other events need not have a message, and
            // reading a missing key from a const Json is not allowed.
            notices += e["event"] == "notice" && Has(e["message"], "--history-required");
        }
        // Holds in both passes: whatever the history does, a unit that was started is also
        // finished.
        EXPECT_EQ(started, finished);
        if (!required) {
            // Lost records cost the run a warning, never a unit.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(finished, 2);
            EXPECT_EQ(notices, 0);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        // Up to one, not exactly one: the loss may be noticed before the first unit starts or only
        // once it has finished. Two would mean that a unit was taken after the loss.
        EXPECT_LE(finished, 1) << run.out;
        EXPECT_EQ(notices, 1) << run.out;
        const std::string last = Lines(run.err).back();
        EXPECT_TRUE(last.starts_with("vorlo station: ") && last.ends_with(reasonEnd)) << run.err;
        // The first and the last occurrence are at the same place, so the reason is there once.
        // Both searches would also agree if it were absent, which the check above rules out.
        EXPECT_EQ(run.err.find(reasonEnd), run.err.rfind(reasonEnd)) << run.err;
    }
}

// A station that tested nothing has not seen every unit pass: it says why,
// in either language, and ends with a status of its own.
TEST(StationCli, aStationThatTestedNoUnitSaysWhyAndEndsWithStatus5)
{
    TempDir dir;
    // With no adapter no unit can ever arrive, so the runs below rely on --for to end.
    const std::string none = "--sim=" + dir.Write("none.json", R"({"adapters": []})");
    const std::string recipe = dir.Write(
        "r.ini", "[recipe]\nname=x\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR "/station-settings.ini\n");
    const testing::Run de = Vorlo({none, "--virtual-time", "station", recipe, "--for", "10s"});
    EXPECT_EQ(de.status, 5) << de.err;
    EXPECT_EQ(Lines(de.err).back(), "vorlo station: kein Gerät geprüft: kein Adapter gefunden");
    const testing::Run en = Vorlo({"--lang", "en", none, "--virtual-time", "station", recipe, "--for", "10s"});
    EXPECT_EQ(en.status, 5) << en.err;
    EXPECT_EQ(Lines(en.err).back(), "vorlo station: 0 units tested: zero adapters found");
}


// Two fixtures, four units each; the second's never answer a read-all. Its
// units go in a second after the first's, so the first label is Platz 1's.
void WriteFixtureDay(const TempDir& dir)
{
    // Builds the scenario as text, one adapter per slot with port IDs 65537 and 65538. These must
    // match the numbers under [slots] and [fixtures] in the recipe written below.
    std::string adapters;
    for (int slot = 1; slot <= 2; ++slot) {
        std::string units;
        for (int i = 0; i < 4; ++i) {
            // Slot 1 gets its units at 500, 40500, 80500 and 120500 ms, slot 2 at 1500, 41500,
            // 81500 and 121500. Each stays for 29000 ms, so a slot is empty for 11 s before its
            // next unit.
            const int in = 500 + (slot - 1) * 1000 + i * 40000;
            units += std::string(units.empty() ? "" : ", ") + R"({"insertAtMs": )" + std::to_string(in) +
                     R"(, "removeAtMs": )" + std::to_string(in + 29000) +
                     R"(, "device": {"firmwareVersion": 54, "hardwareId": 5001, "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1])" +
                     (slot == 2 ? R"(, "faults": [{"kind": "noReply", "on": "readAll"}])" : "") + "}}";
        }
        adapters += std::string(adapters.empty() ? "" : ", ") + R"({"chipType": 5, "portId": )" +
                    std::to_string(65536 + slot) + R"(, "units": [)" + units + "]}";
    }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a command reads it.
    std::ofstream(dir.Path("fixtures.json")) << R"({"adapters": [)" << adapters << "]}";
    // The general limit of 5000 cycles is out of reach for four units, while the entry for 65538
    // lowers it to 4, so only the second fixture falls due, on its last unit.
    std::ofstream(dir.Path("fixtures.ini")) << "[recipe]\nname=Test\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR
                                               "/station-settings.ini\n[slots]\n65537=Platz 1\n65538=Platz 2\n"
                                               "[fixtures]\ncycles=5000\n65538=4\n";
}

// The steps build on one history and their order matters: the run counts the cycles, the list
// shows them, the service sets them to 0, and the summary by slot is read after that.
TEST(StationCli, aSuspectFixtureIsFlagged_itsCyclesListed_servicedAnew_andTheLotSummedBySlot)
{
    TempDir dir;
    WriteFixtureDay(dir);
    const std::string history = "--history=" + dir.Path("h.sqlite");
    const std::string sim = "--sim=" + dir.Path("fixtures.json");
    // The labels come in with an empty line between them and a CRLF after the second. Neither may
    // show: the blank line uses up no unit, and the carriage return is not part of A-2.
    const testing::Run run = Vorlo({sim, "--virtual-time", history, "--json", "station", dir.Path("fixtures.ini"),
                                    "--units", "8", "--lot", "F1", "--labels"},
                                   "A-1\n\nA-2\r\n");
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<Json> suspects, due, started;
    for (const auto& e : Events(run.out)) {
        if (e["event"] == "slot-suspect") suspects.push_back(e);
        if (e["event"] == "fixture-due") due.push_back(e);
        if (e["event"] == "unit-started") started.push_back(e);
    }
    // All four units on Platz 2 fail. The third failure in a row raises the flag and the fourth
    // does not raise it again.
    ASSERT_EQ(suspects.size(), 1u);
    EXPECT_EQ(suspects[0]["slot"], "Platz 2");
    EXPECT_EQ(suspects[0]["message"], "Platz 2: 3 Fehler in Folge (no-answer): Kontakte prüfen");
    ASSERT_EQ(due.size(), 1u);
    // The notice comes when the count reaches the limit, 4 of 4, not when it goes beyond it.
    EXPECT_EQ(due[0]["cycles"], 4);
    EXPECT_EQ(due[0]["cycleLimit"], 4);
    ASSERT_EQ(started.size(), 8u);
    EXPECT_EQ(started[0]["label"], "A-1");
    EXPECT_EQ(started[0]["slot"], "Platz 1");
    // Labels go to units in the order they start, whichever slot they are in. The second one
    // therefore goes to the second unit started and not to the next unit of Platz 1.
    EXPECT_EQ(started[1]["label"], "A-2");
    EXPECT_EQ(started[0]["retest"], false);
    // Once the labels have run out the key is left out, not sent empty.
    EXPECT_FALSE(started[2].contains("label"));

    const struct {
        const char* language;
        const char* head;
        const char* bad;
    } langs[] = {{"de", "Port-ID  Platz    Zyklen  Grenze  Gewartet  Ausbeute (letzte 100)",
                  "65538    Platz 2  4       4       –         0,0 % (4)"},
                 {"en", "Port ID  Slot     Cycles  Limit  Serviced  Yield (last 100)",
                  "65538    Platz 2  4       4      –         0.0 % (4)"}};
    for (const auto& l : langs) {
        // No --sim is given: the list needs just the history and the recipe.
        const testing::Run listed = Vorlo({"--lang", l.language, history, "station", dir.Path("fixtures.ini"), "--fixtures"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        const auto lines = Lines(listed.out);
        // An ASSERT, as the lines at index 1 and 3 are read next. The column widths differ by
        // language because the headings do, "Grenze" being longer than "Limit".
        ASSERT_EQ(lines.size(), 4u) << listed.out;
        EXPECT_EQ(lines[1], l.head);
        EXPECT_EQ(lines[3], l.bad);
    }

    const testing::Run serviced = Vorlo({history, "station", "--fixture-serviced", "65538", "--operator", "Anna"});
    EXPECT_EQ(serviced.status, 0) << serviced.err;
    EXPECT_EQ(serviced.out, "Aufnahme an port-ID 65538 gewartet von Anna: die Zyklen beginnen neu bei 0\n");
    // Asked without a recipe, so the fixtures are those the history knows. The service must have
    // touched port 65538 alone: the other one still has its 4 cycles.
    const Json fixtures = Json::parse(Vorlo({history, "--json", "station", "--fixtures"}).out)["fixtures"];
    ASSERT_EQ(fixtures.size(), 2u);
    EXPECT_EQ(fixtures[0]["cycles"], 4);
    EXPECT_EQ(fixtures[1]["cycles"], 0);
    EXPECT_EQ(fixtures[1]["servicedBy"], "Anna");
    // A service restarts the cycle count but keeps the record of recent units, on which the yield
    // in the list is based.
    EXPECT_EQ(fixtures[1]["recentUnits"], 4);

    const Json summary = Json::parse(Vorlo({history, "--json", "history", "--lot", "F1", "--summary", "--by", "slot"}).out)["summary"];
    ASSERT_EQ(summary["slots"].size(), 2u);
    EXPECT_EQ(summary["slots"][0]["slot"], "Platz 1");
    EXPECT_EQ(summary["slots"][0]["yield"], 100.0);
    EXPECT_EQ(summary["slots"][0]["flagged"], false);
    EXPECT_EQ(summary["slots"][1]["units"], 4);
    // The cycles are the fixture's present count, 0 since the service, whereas the units and the
    // flag still tell what happened during the lot.
    EXPECT_EQ(summary["slots"][1]["cycles"], 0);
    EXPECT_EQ(summary["slots"][1]["flagged"], true);
    const testing::Run table = Vorlo({"--lang", "en", history, "history", "--lot", "F1", "--summary", "--by", "slot"});
    EXPECT_TRUE(Has(table.out, "  Platz 2  65538    4      0       4       0.0 %    0       flagged")) << table.out;

    // Without a history the counts have nowhere to live: said, in both languages.
    for (const auto& [lang, text] : {std::pair{"de", "Zyklen der Aufnahmen werden nicht gezählt"},
                                     std::pair{"en", "fixture cycles are left uncounted"}}) {
        const testing::Run off = Vorlo({"--lang", lang, "--history", "off", "station", "--fixtures"});
        // Status 1, not the 2 of a usage error: the command line is valid, but there are no counts
        // to show.
        EXPECT_EQ(off.status, 1);
        EXPECT_TRUE(Has(off.err, text)) << off.err;
    }
    // With neither a recipe nor one of the fixture options, station has nothing to do and refuses
    // the call as a usage error.
    EXPECT_EQ(Vorlo({history, "station"}).status, 2);
}

} // namespace
} // namespace vorlo::cli
