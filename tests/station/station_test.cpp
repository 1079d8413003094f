// The station against simulated fixtures on virtual time: when a unit is
// started, that it is started once, and what a lost hub is.

#include "frontend/driver_factory.h"
#include "common/translate.h"
#include "history/fixture_book.h"
#include "history/store_factory.h"
#include "history/recorder.h"
#include "history/sqlite_store.h"
#include "station/recipe.h"
#include "station/slot_view.h"
#include "station/station.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::station {
namespace {

using K = StationEvent::Kind;

// A scratch folder named after the process and the running test, removed at the end. It must be
// created inside a test, since current_test_info() is null elsewhere. Declare it before anything
// that keeps a file open in it, so that those objects are destroyed first.
class Folder {
public:
    Folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("vorlo-station-" + std::to_string(::getpid()) + "-" + std::string(info->test_suite_name()) + "-" +
                 info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    // Replaces a file of the same name, so loops can reuse one name per pass. The temporary stream
    // is closed at the end of its statement, so the text is on disk before the path is returned.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

// Collects the events under a lock. Tests read the list directly without it, which relies on Run()
// having returned first.
struct Collected final : StationListener {
    std::mutex lock;
    std::vector<StationEvent> events;
    void OnEvent(const StationEvent& e) override
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }
    int Count(K kind)
    {
        int n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
};

// A unit as the day scenario's good ones are, in for [in, out).
std::string Unit(double in, double out, const std::string& extra = "")
{
    // Numbers go through the stream's default six significant digits: 135247 is written exactly, a
    // time of seven digits would be rounded. The 1e6 used for "stays in" comes out as 1e+06, which
    // is valid JSON. extra lands inside the device object and has to begin with a comma.
    std::ostringstream s;
    s << R"({"insertAtMs": )" << in << R"(, "removeAtMs": )" << out
      << R"(, "device": {"firmwareVersion": 54, "hardwareId": 5001, "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1])"
      << extra << "}}";
    return s.str();
}

// The index becomes the low part of the port ID, so adapter 1 is 0x00010001, or 65537. Here extra
// lands beside the units, in the adapter object, and must begin with a comma too.
std::string Adapter(int index, const std::vector<std::string>& units, const std::string& extra = "")
{
    std::string list;
    for (const auto& u : units) list += (list.empty() ? "" : ", ") + u;
    return R"({"chipType": 5, "portId": )" + std::to_string(0x00010000 + index) + R"(, "units": [)" + list + "]" +
           extra + "}";
}

std::string Scenario(const std::vector<std::string>& adapters)
{
    std::string list;
    for (const auto& a : adapters) list += (list.empty() ? "" : ", ") + a;
    return R"({"adapters": [)" + list + "]}";
}

// A recipe that sends the day's settings file and reads it back.
Recipe SettingsRecipe(const Folder& folder)
{
    // VORLO_SCENARIO_DIR is joined to its neighbours by the compiler, so it has to be a string
    // literal. The recipe has no [slots] section; slots are then named after their port ID in
    // decimal, which later lookups by slot name rely on.
    const std::string path = folder.Write(
        "recipe.ini", "[recipe]\nname=Test\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR
                      "/station-settings.ini\n");
    const LoadedRecipe loaded = LoadRecipe(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(loaded.ok()) << (loaded.problems.empty() ? "" : loaded.problems.front().message);
    return loaded.recipe;
}

// The collector sits behind a pointer because its mutex cannot be moved, and because its address
// has to stay the same for the station while this struct is returned.
struct Ran {
    std::unique_ptr<Collected> events = std::make_unique<Collected>();
    StationSummary summary;
};

// Runs one station to its end on a fresh virtual clock, so minutes of station time need no real
// waiting. A limit of 0 means none: with units at 0 the time alone ends the run, with forMs at 0
// the unit count does.
Ran RunWith(const std::string& scenarioPath, const Recipe& recipe, double forMs, int units = 0,
            history::Recorder* recorder = nullptr)
{
    Ran ran;
    SharedVirtualClock clock;
    StationSetup setup;
    setup.recipe = recipe;
    setup.clock = &clock;
    setup.forMs = forMs;
    setup.units = units;
    setup.recorder = recorder;
    // The driver is built on the clock passed in, so the simulated fixtures and the station share
    // one time. The path is captured by reference, which holds because Run() returns before this
    // function does.
    setup.makeDriver = [&](Clock& c) {
        DriverChoice choice;
        choice.simulated = true;
        choice.scenarioPath = scenarioPath;
        return MakeDriver(choice, c).driver;
    };
    Station station(std::move(setup), *ran.events);
    ran.summary = station.Run();
    return ran;
}

std::unique_ptr<Collected> RunStation(const std::string& scenarioPath, const Recipe& recipe, double forMs, int units = 0)
{
    return RunWith(scenarioPath, recipe, forMs, units).events;
}

TEST(StationPresence, aUnitThatStaysInIsStartedOnce_andAgainOnlyAfterItWasTakenOut)
{
    Folder folder;
    // Unit A stays 40 s; unit B comes 5 s after A left.
    const std::string scenario =
        folder.Write("s.json", Scenario({Adapter(1, {Unit(1000, 41000), Unit(46000, 80000)})}));
    // The run lasts until 90 s, past the removal of B at 80 s, so that its removal is seen as
    // well.
    const auto eventsHeld = RunStation(scenario, SettingsRecipe(folder), 90000);
    Collected& events = *eventsHeld;
    // ASSERT, since the entries of both lists are indexed below.
    ASSERT_EQ(events.Count(K::UnitStarted), 2);
    ASSERT_EQ(events.Count(K::UnitRemoved), 2);
    std::vector<double> started, removed;
    for (const auto& e : events.events) {
        if (e.kind == K::UnitStarted) started.push_back(e.ms);
        if (e.kind == K::UnitRemoved) removed.push_back(e.ms);
        if (e.kind == K::UnitFinished) EXPECT_EQ(e.result, UnitResult::Pass) << e.message;
    }
    // Noticed within a probe period and two identifies of the unit's arrival;
    // taken out after two silent probes.
    EXPECT_GE(started[0], 1000.0);
    EXPECT_LE(started[0], 1000.0 + 1200.0);
    EXPECT_GE(removed[0], 41000.0);
    EXPECT_LE(removed[0], 41000.0 + 1000.0);
    EXPECT_GE(started[1], 46000.0);
    EXPECT_LE(started[1], 46000.0 + 1200.0);
}

TEST(StationPresence, aQuickSwapIsTwoUnits_notTheFirstOneStillIn)
{
    Folder folder;
    // The worker takes A out and has B in 1.2 s later, at every phase of the
    // probes: each B is started as a unit of its own.
    std::vector<std::string> units;
    double t = 1000.0;
    for (int i = 0; i < 6; ++i) {
        // The stays grow by 170 ms each, 5000, 5170, 5340 and so on, which shifts every swap
        // against the rhythm of the probes. The gap stays at 1200 ms, and the run ends 1200 ms
        // after the last unit has left.
        units.push_back(Unit(t, t + 5000.0 + i * 170.0));
        t += 5000.0 + i * 170.0 + 1200.0;
    }
    const std::string scenario = folder.Write("s.json", Scenario({Adapter(1, units)}));
    const auto held = RunStation(scenario, SettingsRecipe(folder), t);
    EXPECT_EQ(held->Count(K::UnitStarted), 6);
}

TEST(StationPresence, aContactShorterThanTheTwoAnswersIsNeverStarted)
{
    Folder folder;
    // Brief contacts at every phase of the probes: some meet one, none lasts
    // until a second answer 300 ms later.
    for (const double contactMs : {40.0, 150.0, 260.0}) {
        SCOPED_TRACE(contactMs);
        std::vector<std::string> units;
        // The spacing of 1037 ms moves each contact to another phase. The last one begins at 21703
        // ms, well inside the run of 25 s, and even the longest contact of 260 ms is shorter than
        // the 300 ms between the two answers.
        for (int i = 0; i < 20; ++i) units.push_back(Unit(2000.0 + i * 1037.0, 2000.0 + i * 1037.0 + contactMs));
        const std::string scenario = folder.Write("s.json", Scenario({Adapter(1, units)}));
        const auto eventsHeld = RunStation(scenario, SettingsRecipe(folder), 25000);
        Collected& events = *eventsHeld;
        EXPECT_EQ(events.Count(K::SlotAdded), 1);
        EXPECT_EQ(events.Count(K::UnitStarted), 0);
    }
}

TEST(StationPresence, aUnitPutInAtAnyPhaseOfTheProbesStartsOnTwoAnswersWithinHalfASecond)
{
    Folder folder;
    std::vector<double> in;
    std::vector<std::string> units;
    for (int i = 0; i < 20; ++i) {
        // Units arrive 7013 ms apart; the extra 13 ms per unit shift the phase. Each stays for 3.5
        // s, so the slot is empty again before the next one comes.
        in.push_back(2000.0 + i * 7000.0 + i * 13.0);
        units.push_back(Unit(in.back(), in.back() + 3500.0));
    }
    const std::string scenario = folder.Write("s.json", Scenario({Adapter(1, units)}));
    const auto held = RunStation(scenario, SettingsRecipe(folder), in.back() + 5000.0);
    std::vector<double> started;
    for (const auto& e : held->events)
        if (e.kind == K::UnitStarted) started.push_back(e.ms);
    // The loop below pairs start i with arrival i, which is meaningful only if no unit was missed
    // or started twice.
    ASSERT_EQ(started.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // At least 300 ms, because a start needs a second answer that long after the first; at
        // most 500 ms, which adds the wait for the probe that meets the unit.
        EXPECT_GE(started[i] - in[i], 300.0) << i;
        EXPECT_LE(started[i] - in[i], 500.0) << i;
    }
}

TEST(StationPresence, allSlotsLostAtOnceAreOneHubEvent_aSingleLossIsItsSlot)
{
    Folder folder;
    const std::string together = ", \"unplugAtMs\": 3000";
    // The third adapter goes 400 ms after the other two. The losses still have to be gathered into
    // one hub event, with no removal told for a single slot.
    const std::string hub = folder.Write(
        "hub.json", Scenario({Adapter(1, {Unit(500, 60000)}, together), Adapter(2, {Unit(500, 60000)}, together),
                              Adapter(3, {Unit(500, 60000)}, ", \"unplugAtMs\": 3400")}));
    const auto lostHeld = RunStation(hub, SettingsRecipe(folder), 8000);
    Collected& lost = *lostHeld;
    EXPECT_EQ(lost.Count(K::HubReset), 1);
    EXPECT_EQ(lost.Count(K::SlotRemoved), 0);
    // A unit cut off by the hub may count as aborted, but never as failed: that would charge the
    // power loss to the unit and lower the yield.
    for (const auto& e : lost.events)
        if (e.kind == K::UnitFinished) EXPECT_NE(e.result, UnitResult::Fail) << e.message;

    // Only one of two adapters goes. The other one still answers, so this is a loss of that slot
    // and not of the hub.
    const std::string one = folder.Write(
        "one.json", Scenario({Adapter(1, {Unit(500, 60000)}, ", \"unplugAtMs\": 3000"), Adapter(2, {Unit(500, 60000)})}));
    const auto singleHeld = RunStation(one, SettingsRecipe(folder), 8000);
    Collected& single = *singleHeld;
    EXPECT_EQ(single.Count(K::HubReset), 0);
    EXPECT_EQ(single.Count(K::SlotRemoved), 1);
}

// Compares neighbours, so equal times are allowed and a list of one event or none passes.
void ExpectInTimeOrder(const Collected& events)
{
    for (std::size_t i = 1; i < events.events.size(); ++i)
        EXPECT_LE(events.events[i - 1].ms, events.events[i].ms)
            << EventName(events.events[i - 1].kind) << " before " << EventName(events.events[i].kind);
}

TEST(StationHub, aHubPullAtAnyMomentIsOneEvent_noFinishedUnitRunsAgain_aCutOneRunsOnceMore)
{
    Folder folder;
    const Recipe recipe = SettingsRecipe(folder);
    // Two fixtures hold a unit for the whole run, a third stays empty; the
    // hub takes all three adapters at one moment and gives them back 2 s
    // later: before the units started, during each of their steps, while
    // the finished units wait to be taken out.
    for (double pull = 600.0; pull <= 9000.0; pull += 300.0) {
        // There are 29 runs, from 600 to 9000 ms in steps of 300, so a failure has to name its
        // pull time.
        SCOPED_TRACE("hub pulled at " + std::to_string(pull));
        const std::string hub = ", \"unplugAtMs\": " + std::to_string(pull) +
                                ", \"replugAtMs\": " + std::to_string(pull + 2000.0);
        const std::string scenario = folder.Write(
            "hub.json", Scenario({Adapter(1, {Unit(400, 1e6)}, hub), Adapter(2, {Unit(450, 1e6)}, hub),
                                  Adapter(3, {}, hub)}));
        // Leaves 12 s after the adapters are back, enough for a cut unit to run again in full. The
        // units stay in until 1e6 ms, so none is taken out during a run.
        const auto held = RunStation(scenario, recipe, pull + 14000.0);
        Collected& events = *held;
        EXPECT_EQ(events.Count(K::HubReset), 1);
        EXPECT_EQ(events.Count(K::SlotRemoved), 0);
        // Keyed by port ID. Reading a missing key adds a zero, so a port without such an event
        // counts as 0 in the checks below.
        std::map<std::uint32_t, int> started, passed, aborted;
        for (const auto& e : events.events) {
            if (e.kind == K::UnitStarted) ++started[*e.portId];
            if (e.kind != K::UnitFinished) continue;
            if (e.result == UnitResult::Pass) ++passed[*e.portId];
            if (e.result != UnitResult::Aborted) continue;
            ++aborted[*e.portId];
            // rfind with position 0 tests for a prefix: an aborted unit's message has to begin
            // with the hub as the cause, whatever follows.
            EXPECT_EQ(e.message.rfind("USB-Hub zurückgesetzt oder Stromausfall: ", 0), 0u) << e.message;
        }
        for (const std::uint32_t port : {0x00010001u, 0x00010002u}) {
            EXPECT_EQ(passed[port], 1) << port;
            EXPECT_LE(aborted[port], 1) << port;
            // Either the unit was not cut and ran once, giving 1 start and 1 pass, or it was cut
            // once and ran again, giving 2 starts, 1 abort and 1 pass. A finished unit run again
            // after the hub's return would break both sums.
            EXPECT_EQ(started[port], 1 + aborted[port]) << port;
        }
        EXPECT_EQ(started[0x00010003u], 0);
        ExpectInTimeOrder(events);
    }
}

TEST(StationHub, aUnitSwappedWhileTheAdapterWasAwayIsRun_theOneStillInIsNot)
{
    Folder folder;
    // The hub is away from 4 s to 6 s; meanwhile the worker swaps the
    // finished unit of fixture 1 for one that answers with other firmware.
    const std::string hub = R"(, "unplugAtMs": 4000, "replugAtMs": 6000)";
    // Differs from the unit before it in firmware alone, 53 instead of 54, which is how the
    // station can tell the swap. The recipe has no firmware step, so this one passes as well.
    // Without removeAtMs it stays in.
    const std::string other =
        R"({"insertAtMs": 5000, "device": {"firmwareVersion": 53, "hardwareId": 5001, "settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1]}})";
    const std::string scenario = folder.Write(
        "s.json", Scenario({Adapter(1, {Unit(400, 4500), other}, hub), Adapter(2, {Unit(400, 1e6)}, hub)}));
    const auto held = RunStation(scenario, SettingsRecipe(folder), 20000);
    std::map<std::uint32_t, int> passed;
    for (const auto& e : held->events)
        if (e.kind == K::UnitFinished && e.result == UnitResult::Pass) ++passed[*e.portId];
    EXPECT_EQ(held->Count(K::HubReset), 1);
    // Fixture 1 passes the unit from before the pull and the one swapped in. Fixture 2 got its old
    // unit back and must not test it a second time.
    EXPECT_EQ(passed[0x00010001u], 2);
    EXPECT_EQ(passed[0x00010002u], 1);
    ExpectInTimeOrder(*held);
}

TEST(StationIdle, aStationThatRanNoUnitSaysWhy_andEveryAdapterItLeavesAloneOnce)
{
    Folder folder;
    const Recipe settings = SettingsRecipe(folder);
    Recipe named = settings;
    // A port that no adapter of the scenario has. Once the recipe names a slot, adapters it does
    // not name are left alone, so both of them earn a notice, the empty one too.
    named.slotNames[0x00090001u] = "Platz 1";
    struct Case {
        const char* what;
        std::string scenario;
        const Recipe& recipe;
        const char* reason; // empty: it ran a unit
        int notices;
    };
    // The rows hold references to the two recipes above, which therefore have to outlive this
    // array.
    const Case cases[] = {
        {"no adapter", Scenario({}), settings, "kein Adapter gefunden", 0},
        {"none the recipe names", Scenario({Adapter(1, {Unit(500, 60000)}), Adapter(2, {})}), named,
         "keiner der Adapter ist im Rezept unter [slots] genannt", 2},
        {"held by another program", Scenario({Adapter(1, {Unit(500, 60000)}, ", \"heldOpenElsewhere\": true")}),
         settings, "kein Adapter ließ sich öffnen (von einem anderen Programm belegt?)", 1},
        {"no unit put in", Scenario({Adapter(1, {})}), settings, "kein Gerät eingesetzt", 0},
        {"a unit tested", Scenario({Adapter(1, {Unit(500, 60000)}), Adapter(2, {}, ", \"heldOpenElsewhere\": true")}),
         settings, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = RunWith(folder.Write("s.json", c.scenario), c.recipe, 20000);
        // The flag and the text go together: a reason is given exactly when no unit ran.
        EXPECT_EQ(ran.summary.ranNoUnit, *c.reason != '\0');
        EXPECT_EQ(ran.summary.noUnitReason, c.reason);
        // Said once, though the station looks again all the while.
        EXPECT_EQ(ran.events->Count(K::Notice), c.notices);
        EXPECT_EQ(ran.events->Count(K::SlotRemoved), 0);
        for (const auto& e : ran.events->events) {
            if (e.kind != K::Notice) continue;
            // An adapter held elsewhere does not even tell the search its port ID.
            const std::string names = e.portId ? "port-ID " + std::to_string(*e.portId) : "Adapter, die sich nicht öffnen lassen: 1 ";
            EXPECT_NE(e.message.find(names), std::string::npos) << e.message;
        }
    }
}

// A file-size limit is how a POSIX test makes a disk refuse writes.
#ifndef _WIN32
// From the moment it is armed no file of this process grows: the store's
// next write fails as on a full or unwritable disk.
class WritesFail {
public:
    WritesFail() { getrlimit(RLIMIT_FSIZE, &saved_); }
    ~WritesFail() { Disarm(); }
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored the write returns an error instead, which is what the store should meet. The limit
    // holds for the whole process, so it should stay armed no longer than needed.
    void Arm()
    {
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Lowers the soft limit alone. The hard one stays as saved, since a process without
        // privileges could not raise it again in Disarm().
        none.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &none);
        armed_ = true;
    }
    void Disarm()
    {
        // The destructor calls this again after an explicit Disarm(), or without an Arm() before
        // it; neither may touch the limit or the signal handler.
        if (!armed_) return;
        // The limit is lifted before the handler comes back. In the other order a write in between
        // would still hit the limit and end the process.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
        armed_ = false;
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool armed_ = false;
};

// Opens the file through a reader of its own, so it counts what is really stored and not what the
// recorder still holds. The filter leaves out other records, such as the one for the station's
// stop.
std::size_t UnitRecords(const std::string& file)
{
    history::SqliteStore store(file, history::SqliteStore::Mode::Read);
    history::Filter filter;
    filter.operation = "station-unit";
    return store.Query(filter).size();
}

TEST(StationRecords, aStoreThatStopsTakingWritesCostsItsRecords_notTheStation_andEveryUnitIsToldAfterItsRecord)
{
    Folder folder;
    const std::string file = folder.Path("history.sqlite");
    std::mutex lock;
    std::vector<std::string> warnings;
    WritesFail writesFail;
    std::vector<std::string> problems;
    // Keeps the events and passes each one on during the run, so the test can look at the file at
    // the very moment a unit is reported. each has to be set before Run(): calling an empty
    // std::function throws.
    struct Watch final : StationListener {
        std::function<void(const StationEvent&)> each;
        std::vector<StationEvent> events;
        void OnEvent(const StationEvent& e) override
        {
            events.push_back(e);
            each(e);
        }
    } watch;
    int finished = 0;
    watch.each = [&](const StationEvent& e) {
        if (e.kind != K::UnitFinished) return;
        ++finished;
        if (finished == 1) {
            // The first unit's record is in the file before its line is shown.
            if (UnitRecords(file) != 1) problems.push_back("unit 1 shown before its record was stored");
            // Armed between the first and the second unit: record 1 is stored, and what comes
            // after it meets the failing disk.
            writesFail.Arm();
            return;
        }
        // The later ones are lost, and the station has said so by then.
        std::lock_guard<std::mutex> guard(lock);
        if (warnings.empty()) problems.push_back("unit " + std::to_string(finished) + " shown before its loss was said");
    };
    {
        // The recorder keeps a callback that refers to lock and warnings, so both are declared
        // outside this block and outlive it. Once the block ends nothing adds to the list any
        // more, and it is read without the lock.
        history::Recorder recorder({history::StoreLocation::Kind::Sqlite, file}, folder.Path("backlog.sqlite"),
                                   [&](const std::string& line) {
                                       std::lock_guard<std::mutex> guard(lock);
                                       warnings.push_back(line);
                                   });
        SharedVirtualClock clock;
        StationSetup setup;
        setup.recipe = SettingsRecipe(folder);
        setup.clock = &clock;
        setup.units = 3;
        setup.recorder = &recorder;
        const std::string scenario = folder.Write(
            "s.json", Scenario({Adapter(1, {Unit(500, 4000), Unit(6000, 9500), Unit(11500, 15000)})}));
        setup.makeDriver = [&](Clock& c) {
            DriverChoice choice;
            choice.simulated = true;
            choice.scenarioPath = scenario;
            return MakeDriver(choice, c).driver;
        };
        Station station(std::move(setup), watch);
        const StationSummary summary = station.Run();
        // Flushed while the limit still holds. Lifting it first could let a pending record reach
        // the file, and the checks below count on exactly one stored unit.
        recorder.Flush();
        writesFail.Disarm();
        EXPECT_EQ(summary.tally.passed, 3);
    }
    // The text after << is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_FALSE(watch.events.empty());
    EXPECT_EQ(watch.events.back().kind, K::StationStopped);
    EXPECT_EQ(UnitRecords(file), 1u);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front().rfind("Verlauf: Eintrag nicht gespeichert und verloren: ", 0), 0u) << warnings.front();
    // The recorder counts what was lost: two units and the stop record.
    EXPECT_EQ(warnings.back(), "Verlauf: 3 Einträge dieses Laufs sind verloren");
}

// Two fixtures, four units each: the second's units never answer a read-all
// (worn contacts), so each fails at the settings' read-back.
struct FixtureRun {
    // On the heap for the same reason as in Ran: the collector cannot be moved. The view is filled
    // from the collected events after the run, not during it.
    std::unique_ptr<Collected> events = std::make_unique<Collected>();
    StationView view;
    std::vector<StationEvent> Of(K kind)
    {
        std::vector<StationEvent> found;
        for (const auto& e : events->events)
            if (e.kind == kind) found.push_back(e);
        return found;
    }
};

// Runs eight units, four per slot, 40 s apart and in for 29.5 s each. Slot "Platz 2" has a cycle
// limit of 6 of its own, below the general 1000, so its second run on the same counts crosses it.
// The unit limit of 8 ends the run.
FixtureRun RunFixtures(const Folder& folder, history::FixtureBook* book, history::Recorder* recorder, bool retest,
                       const std::vector<std::string>& labels)
{
    const std::string silent = R"(, "faults": [{"kind": "noReply", "on": "readAll"}])";
    std::vector<std::string> good, bad;
    for (int i = 0; i < 4; ++i) {
        good.push_back(Unit(500 + i * 40000, 30000 + i * 40000));
        bad.push_back(Unit(500 + i * 40000, 30000 + i * 40000, silent));
    }
    const std::string scenario = folder.Write("fixtures.json", Scenario({Adapter(1, good), Adapter(2, bad)}));
    const std::string recipePath = folder.Write(
        "fixtures.ini", "[recipe]\nname=Test\nhardwareId=5001\n[settings]\nfile=" VORLO_SCENARIO_DIR
                        "/station-settings.ini\n[slots]\n65537=Platz 1\n65538=Platz 2\n[fixtures]\ncycles=1000\n"
                        "65538=6\n");
    const LoadedRecipe loaded = LoadRecipe(recipePath);
    EXPECT_TRUE(loaded.ok()) << (loaded.problems.empty() ? "" : loaded.problems.front().message);
    FixtureRun run;
    SharedVirtualClock clock;
    StationSetup setup;
    setup.recipe = loaded.recipe;
    setup.clock = &clock;
    setup.units = 8;
    setup.recorder = recorder;
    setup.retest = retest;
    setup.records.lot = "F1";
    // Without a book both hooks stay empty, and the station then counts no cycles. The lambdas
    // keep the pointer, so the book has to outlive the run.
    if (book) {
        setup.fixtureCycles = [book](std::uint32_t port) { return book->Cycles(port); };
        setup.countFixtureCycle = [book](std::uint32_t port) { return book->AddCycle(port); };
    }
    setup.makeDriver = [&](Clock& c) {
        DriverChoice choice;
        choice.simulated = true;
        choice.scenarioPath = scenario;
        return MakeDriver(choice, c).driver;
    };
    Station station(std::move(setup), *run.events);
    // Labels are queued before the start, so the first units to start take them in this order.
    for (const auto& l : labels) station.AddLabel(l);
    station.Run();
    for (const auto& e : run.events->events) run.view.Apply(e);
    return run;
}

TEST(StationFixtures, aFixtureFailingAlikeThreeTimesIsSuspect_andEachSlotKeepsItsCountAndYield)
{
    Folder folder;
    FixtureRun run = RunFixtures(folder, nullptr, nullptr, false, {});
    const auto suspects = run.Of(K::SlotSuspect);
    // One event although the slot fails four times in a row: the fourth failure does not repeat
    // the warning.
    ASSERT_EQ(suspects.size(), 1u);
    EXPECT_EQ(suspects[0].slot, "Platz 2");
    EXPECT_EQ(suspects[0].message, "Platz 2: 3 Fehler in Folge (no-answer): Kontakte prüfen");
    // Told right after the third failure of the slot.
    int failedBefore = 0;
    for (const auto& e : run.events->events) {
        if (e.kind == K::SlotSuspect) break;
        // Every unit of this slot fails, so counting its finished units counts its failures.
        failedBefore += e.kind == K::UnitFinished && e.slot == "Platz 2";
    }
    EXPECT_EQ(failedBefore, 3);
    // Without a history nothing counts cycles.
    EXPECT_TRUE(run.Of(K::FixtureDue).empty());

    const SlotView* good = run.view.Find("Platz 1");
    const SlotView* bad = run.view.Find("Platz 2");
    ASSERT_TRUE(good && bad);
    EXPECT_EQ(good->figures.units, 4);
    EXPECT_EQ(good->figures.passed, 4);
    EXPECT_EQ(bad->figures.units, 4);
    EXPECT_EQ(bad->figures.failed, 4);
    EXPECT_EQ(bad->figures.lastFailures.back(), "no-answer");
    EXPECT_TRUE(good->suspect.empty());
    EXPECT_EQ(FixtureWarning(*bad), "Platz 2: 3 Fehler in Folge (no-answer): Kontakte prüfen");
    EXPECT_EQ(CyclesText(*bad), "");
    const struct {
        const char* language;
        const char* good;
        const char* bad;
    } texts[] = {{"de", "4 Einheiten, Ausbeute 100,0 %", "4 Einheiten, Ausbeute 0,0 %"},
                 {"en", "4 units, yield 100.0 %", "4 units, yield 0.0 %"}};
    for (const auto& t : texts) {
        // This switches the whole process, and the loop ends on English. The test therefore has to
        // go back to German before it returns, since other tests compare German texts.
        SetupTranslation(nullptr, t.language);
        EXPECT_EQ(SlotFiguresText(*good), t.good);
        EXPECT_EQ(SlotFiguresText(*bad), t.bad);
    }
    // One unit is one, not "1 Einheiten".
    SlotView first = *good;
    first.figures.units = 1;
    first.figures.passed = 1;
    first.figures.failed = first.figures.errors = 0;
    SetupTranslation(nullptr, "en");
    EXPECT_EQ(SlotFiguresText(first), "1 unit, yield 100.0 %");
    SetupTranslation(nullptr, "de");
    EXPECT_EQ(SlotFiguresText(first), "1 Einheit, Ausbeute 100,0 %");
    SetupTranslation(nullptr, "de");
}

TEST(StationFixtures, cyclesOutliveTheRun_theLimitIsToldAtStartAndWhenReached_aServicedFixtureCountsAnew)
{
    Folder folder;
    const history::StoreLocation location{history::StoreLocation::Kind::Sqlite, folder.Path("history.sqlite")};
    // Gives the count told when the slot appeared, or -1 if that event is missing or carries none,
    // so that neither can be mistaken for a true 0. Both returns need the same type for the lambda
    // to compile, hence the braces around -1.
    const auto cyclesAtStart = [](FixtureRun& run, const std::string& slot) {
        for (const auto& e : run.Of(K::SlotAdded))
            if (e.slot == slot) return e.cycles.value_or(-1);
        return std::int64_t{-1};
    };
    {
        history::FixtureBook book(location, "station-1", nullptr);
        FixtureRun first = RunFixtures(folder, &book, nullptr, false, {});
        EXPECT_EQ(cyclesAtStart(first, "Platz 1"), 0);
        EXPECT_TRUE(first.Of(K::FixtureDue).empty());
        // Four units make four cycles, failed ones included, since this slot's units all fail.
        // That is below the limit of 6, so nothing is due yet.
        EXPECT_EQ(first.view.Find("Platz 2")->cycles, 4);
        EXPECT_EQ(CyclesText(*first.view.Find("Platz 2")), "Zyklen: 4 / 6");
    }
    {
        // A new run, a new book: the counts came from the store.
        history::FixtureBook book(location, "station-1", nullptr);
        FixtureRun second = RunFixtures(folder, &book, nullptr, false, {});
        EXPECT_EQ(cyclesAtStart(second, "Platz 1"), 4);
        EXPECT_EQ(cyclesAtStart(second, "Platz 2"), 4);
        const auto due = second.Of(K::FixtureDue);
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0].slot, "Platz 2");
        // This run goes from 4 to 8 cycles and passes 6 at its second unit. The event comes once,
        // at the limit, and not again for cycles 7 and 8.
        EXPECT_EQ(due[0].cycles, 6);
        EXPECT_EQ(due[0].message, "Platz 2: Wartung fällig, 6 Zyklen erreicht (Grenze 6)");
        EXPECT_TRUE(second.view.Find("Platz 2")->due);
        EXPECT_EQ(second.view.Find("Platz 1")->cycles, 8);
        // A third run starts past the limit: said as the slot comes.
        FixtureRun third = RunFixtures(folder, &book, nullptr, false, {});
        const auto dueAtStart = third.Of(K::FixtureDue);
        ASSERT_FALSE(dueAtStart.empty());
        EXPECT_EQ(dueAtStart[0].cycles, 8);
    }
    {
        auto store = history::OpenStore(location);
        store->MarkFixtureServiced("station-1", 65538, 1767225600000, "anna");
        const auto fixtures = store->Fixtures("station-1");
        ASSERT_EQ(fixtures.size(), 2u);
        // Port 65537 comes first with 3 runs of 4 cycles. Servicing put port 65538 back to 0 and
        // left its neighbour alone.
        EXPECT_EQ(fixtures[0].cycles, 12);
        EXPECT_EQ(fixtures[1].cycles, 0);
        EXPECT_EQ(fixtures[1].servicedMs, 1767225600000);
        EXPECT_EQ(fixtures[1].servicedBy, "anna");
        // Another station's fixtures are its own.
        EXPECT_TRUE(store->Fixtures("station-2").empty());
    }
    // Opened after the servicing, so it starts from the stored 0. Four new cycles stay below the
    // limit, and no maintenance is due.
    history::FixtureBook book(location, "station-1", nullptr);
    FixtureRun serviced = RunFixtures(folder, &book, nullptr, false, {});
    EXPECT_EQ(cyclesAtStart(serviced, "Platz 2"), 0);
    EXPECT_EQ(serviced.view.Find("Platz 2")->cycles, 4);
    EXPECT_TRUE(serviced.Of(K::FixtureDue).empty());
}

TEST(StationFixtures, retestsAndLabelsAreInTheEventsAndTheRecords)
{
    Folder folder;
    const std::string file = folder.Path("history.sqlite");
    {
        history::Recorder recorder({history::StoreLocation::Kind::Sqlite, file}, folder.Path("backlog.sqlite"),
                                   nullptr);
        FixtureRun run = RunFixtures(folder, nullptr, &recorder, true, {"A-1", "A-2"});
        // The records have to be in the file before the reader below opens it.
        recorder.Flush();
        // By unit number: the two slots start theirs at the same moment.
        std::map<int, std::string> started;
        for (const auto& e : run.Of(K::UnitStarted)) {
            EXPECT_TRUE(e.retest);
            started[e.unit] = e.label;
        }
        ASSERT_EQ(started.size(), 8u);
        // The first two units got the labels in their order, the others none.
        EXPECT_EQ(started[1], "A-1");
        EXPECT_EQ(started[2], "A-2");
        for (int unit = 3; unit <= 8; ++unit) EXPECT_EQ(started[unit], "") << unit;
        for (const auto& e : run.Of(K::UnitFinished)) {
            EXPECT_TRUE(e.retest);
            // The label belongs to the unit, so its finish must carry the same one as its start,
            // even with two slots running at once.
            EXPECT_EQ(e.label, started[e.unit]);
        }
    }
    history::SqliteStore store(file, history::SqliteStore::Mode::Read);
    history::Filter filter;
    filter.operation = "station-unit";
    std::map<int, nlohmann::json> details;
    for (const auto& r : store.Query(filter)) {
        const auto d = nlohmann::json::parse(r.details);
        // Keyed by unit number, so two records for one unit would fall together and the size check
        // below would miss eight.
        details[d["unit"].get<int>()] = d;
    }
    ASSERT_EQ(details.size(), 8u);
    for (const auto& [unit, d] : details) {
        EXPECT_EQ(d["retest"], true) << d.dump();
        // A unit without a label has no such field at all; an empty string in the record would
        // fail here.
        EXPECT_EQ(d.contains("label"), unit <= 2) << d.dump();
    }
    EXPECT_EQ(details[1]["label"], "A-1");
}
#endif

TEST(StationRun, aUnitOfAnotherHardwareFailsAtConnect_aUnitThatKeepsNoSettingFailsAtSettings)
{
    Folder folder;
    // The first device reports hardware 4711 where the recipe asks for 5001. The second drops the
    // write to address 8, so its settings differ when they are read back.
    const std::string scenario = folder.Write(
        "s.json",
        Scenario({Adapter(1, {R"({"insertAtMs": 500, "removeAtMs": 30000, "device": {"hardwareId": 4711}})"}),
                  Adapter(2, {Unit(500, 30000, R"(, "faults": [{"kind": "ignoreWrite", "on": "writeByte", "address": 8}])")})}));
    const auto eventsHeld = RunStation(scenario, SettingsRecipe(folder), 20000);
    Collected& events = *eventsHeld;
    std::map<std::string, StationEvent> finished;
    // Keyed by slot name, which is the port ID in decimal because this recipe names no slots.
    for (const auto& e : events.events)
        if (e.kind == K::UnitFinished) finished[e.slot] = e;
    ASSERT_EQ(finished.size(), 2u);
    const StationEvent& wrong = finished.at(std::to_string(0x00010001));
    EXPECT_EQ(wrong.result, UnitResult::Fail);
    EXPECT_EQ(wrong.step, "connect");
    EXPECT_EQ(wrong.code, ErrorCode::IncompatibleDevice);
    EXPECT_EQ(wrong.hardwareId, 4711);
    const StationEvent& forgetful = finished.at(std::to_string(0x00010002));
    EXPECT_EQ(forgetful.result, UnitResult::Fail);
    EXPECT_EQ(forgetful.step, "settings");
    EXPECT_EQ(forgetful.code, ErrorCode::VerificationFailed);
    // A failed check is never tried again: one settings step, then the end.
    ASSERT_EQ(forgetful.steps.size(), 2u);
}

TEST(StationRun, theUnitLimitEndsTheStationOnceThoseUnitsAreDone)
{
    Folder folder;
    const std::string scenario = folder.Write(
        "s.json", Scenario({Adapter(1, {Unit(500, 10000), Unit(12000, 20000)}), Adapter(2, {Unit(800, 10000)})}));
    // No time limit, two units. The third would come at 12000 ms, so a stop before then shows that
    // the station does not wait for it.
    const auto eventsHeld = RunStation(scenario, SettingsRecipe(folder), 0, 2);
    Collected& events = *eventsHeld;
    EXPECT_EQ(events.Count(K::UnitStarted), 2);
    EXPECT_EQ(events.Count(K::UnitFinished), 2);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back().kind, K::StationStopped);
    EXPECT_LT(events.events.back().ms, 12000.0);
}

// More fixtures than the window lists adapters: every one is a slot.
TEST(StationRun, everyFixtureIsASlot_moreThanTheWindowLists)
{
    Folder folder;
    std::vector<std::string> adapters;
    for (int i = 1; i <= 24; ++i) adapters.push_back(Adapter(i, {Unit(500, 30000)}));
    const std::string scenario = folder.Write("s.json", Scenario(adapters));
    // The run ends with the 24th unit; the 60 s are only the upper bound in case one never starts.
    const auto held = RunStation(scenario, SettingsRecipe(folder), 60000, 24);
    Collected& events = *held;
    EXPECT_EQ(events.Count(K::SlotAdded), 24);
    int passed = 0;
    for (const auto& e : events.events) passed += e.kind == K::UnitFinished && e.result == UnitResult::Pass;
    EXPECT_EQ(passed, 24);
}

} // namespace
} // namespace vorlo::station
