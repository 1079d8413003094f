// A unit's steps on simulated fixtures, on virtual time: the firmware the
// station pinned at its start, a unit that leaves in the middle of a step,
// an interruption during a flash, calibration and the output test.

#include "frontend/driver_factory.h"
#include "common/sha256.h"
#include "station/recipe.h"
#include "station/station.h"
#include "station/unit_record.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::station {
namespace {

using K = StationEvent::Kind;

// The macro must expand to a string literal, as these paths are joined to it at compile time.
const std::string kHex = VORLO_SCENARIO_DIR "/station-firmware.hex";
const std::string kSettings = VORLO_SCENARIO_DIR "/station-settings.ini";

// A temporary directory that lives as long as the object. Its path depends only on the process id
// and the running test's name, so two Folders alive at once in one test would share a directory,
// and the first to go would delete the other's files.
class Folder {
public:
    Folder()
    {
        // Null outside a running test, so a Folder can only be made within a test's body, not as a
        // global.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process's own folder: another checkout's suite may run at once.
        path_ = std::filesystem::temp_directory_path() /
                ("vorlo-steps-" + std::to_string(::getpid()) + "-" + info->name());
        // Clears what an earlier run that never reached its destructor may have left under the
        // same process id and test name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned. An existing file of that name is replaced, which lets loops
        // reuse "s.json". Binary mode keeps the bytes as given, so a hash over them stays true.
        std::ofstream(path_ / name, std::ios::binary) << text;
        return Path(name);
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Takes each byte as it is, line ends and blanks included; a file that can't be opened gives
    // an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Sha(const std::string& bytes)
{
    Sha256 h;
    h.Update(bytes.data(), bytes.size());
    return h.HexDigest();
}

// Keeps each event in order of arrival. Adding takes the lock, but Of and direct reads of events
// don't, so look at them only once the station's Run has returned.
struct Collected final : StationListener {
    std::mutex lock;
    std::vector<StationEvent> events;
    void OnEvent(const StationEvent& e) override
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }
    // Returns copies, not references into events. Callers rely on this when they write
    // RunStation(...)->Of(...): the collector is gone by the end of that expression, and the
    // returned vector lives on.
    std::vector<StationEvent> Of(K kind) const
    {
        std::vector<StationEvent> r;
        for (const auto& e : events)
            if (e.kind == kind) r.push_back(e);
        return r;
    }
};

// A unit as the day's V5.3 ones are (V5.4 once flashed), in for [in, out).
std::string Unit(double in, double out, const std::string& extra = "")
{
    // The extra text lands inside the device object after its last value, so it has to be empty or
    // begin with a comma.
    std::ostringstream s;
    s << R"({"insertAtMs": )" << in;
    // With out at 0 the key is left out and the unit stays in to the end of the run.
    if (out > 0) s << R"(, "removeAtMs": )" << out;
    s << R"(, "device": {"firmwareVersion": 53, "firmwareVersionAfterFlash": 54, "hardwareId": 5001, )"
      << R"("settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1], "references": [15003, 15198, 15402])"
      << extra << "}}";
    return s.str();
}

// One adapter whose units are put in and taken out by their own times. Tests list them in time
// order and keep the stays apart, as in Unit(1000, 6000), Unit(6300, 0).
std::string OneFixture(const std::vector<std::string>& units)
{
    std::string list;
    for (const auto& u : units) list += (list.empty() ? "" : ", ") + u;
    return R"({"adapters": [{"chipType": 5, "portId": 65537, "units": [)" + list + "]}]}";
}

Recipe LoadOk(const std::string& path)
{
    const LoadedRecipe loaded = LoadRecipe(path);
    // EXPECT and not ASSERT, as ASSERT needs a function that returns void. A recipe with problems
    // is therefore reported here by its first message, and the test still goes on with what was
    // loaded.
    EXPECT_TRUE(loaded.ok()) << (loaded.problems.empty() ? "" : loaded.problems.front().message);
    return loaded.recipe;
}

// Flashes the given HEX file (a copy in the folder, so a test may change it).
Recipe FirmwareRecipe(const Folder& folder, const std::string& more = "")
{
    // The checksum in the recipe is taken from this copy, so the two agree when the recipe is
    // loaded, and a test may later change or delete the copy without touching the shared HEX file.
    // Text in more follows the version line, so it belongs to [firmware] until it opens a section
    // of its own.
    const std::string hex = folder.Write("firmware.hex", FileText(kHex));
    return LoadOk(folder.Write("recipe.ini", "[recipe]\nname=Flash\nhardwareId=5001\n[firmware]\nfile=" + hex +
                                                 "\nsha256=" + Sha(FileText(hex)) + "\nversion=5.4\n" + more));
}

// Tests fill this by position, as in {scenario, recipe, 60000}, so the order of the first members
// matters. The two functions may stay empty; RunStation checks them before calling.
struct StationRun {
    std::string scenario;
    Recipe recipe;
    double forMs = 0;
    int units = 0;
    std::function<int(double)> stopLevel = {};  // by the station's clock
    std::function<void(double)> meanwhile = {}; // at every turn of the station's loop
};

// Runs a whole station on a virtual clock and returns once Run is through, so callers see a
// finished list of events. The collector sits on the heap because its mutex makes it impossible to
// move, while the station holds a reference to it.
std::unique_ptr<Collected> RunStation(const StationRun& run)
{
    auto collected = std::make_unique<Collected>();
    // Declared before the setup and the station, so it is destroyed after them; the stopLevel
    // function below refers to it.
    SharedVirtualClock clock;
    StationSetup setup;
    setup.recipe = run.recipe;
    setup.clock = &clock;
    setup.forMs = run.forMs;
    setup.units = run.units;
    // The driver runs on the clock handed in by the caller, so that simulated units come and go by
    // the same time the station sees.
    setup.makeDriver = [&](Clock& c) {
        DriverChoice choice;
        choice.simulated = true;
        choice.scenarioPath = run.scenario;
        return MakeDriver(choice, c).driver;
    };
    // Serves two ends: the station asks it for the stop level, and the test gets its turn to act
    // at that moment. The test's action comes first, so a file changed at 16000 is already changed
    // when the level for 16000 is returned.
    setup.stopLevel = [&] {
        const double now = clock.NowMs();
        if (run.meanwhile) run.meanwhile(now);
        return run.stopLevel ? run.stopLevel(now) : 0;
    };
    Station station(std::move(setup), *collected);
    station.Run();
    return collected;
}

TEST(UnitSteps, aUnitPulledDuringItsFlashIsAborted_andTheNextOnePutInSoonAfterRuns)
{
    // The flash of the first unit runs from about 3 s to 11 s: it is pulled
    // at 6 s and the next one goes in after each gap.
    for (const double gap : {300.0, 1000.0, 2000.0, 3000.0}) {
        // Made anew in each pass: the path is the same each time, so the former one has to be gone
        // before the next is built.
        Folder folder;
        const std::string scenario =
            folder.Write("s.json", OneFixture({Unit(1000, 6000), Unit(6000 + gap, 0)}));
        const auto events = RunStation({scenario, FirmwareRecipe(folder), 60000});
        const auto finished = events->Of(K::UnitFinished);
        // ASSERT leaves the test here, so the indexing below can't run past the end.
        ASSERT_EQ(finished.size(), 2u) << gap;
        EXPECT_EQ(finished[0].result, UnitResult::Aborted) << gap << ": " << finished[0].message;
        EXPECT_EQ(finished[0].step, "firmware") << gap;
        EXPECT_EQ(finished[0].code, ErrorCode::NoAnswer) << gap;
        // Pulled at 6000, the unit must be given up by 8000, well before its flash would have
        // ended.
        EXPECT_LE(finished[0].ms - 6000, 2000.0) << gap;
        EXPECT_EQ(finished[1].result, UnitResult::Pass) << gap << ": " << finished[1].message;
        EXPECT_EQ(finished[1].firmwareAfter, 54) << gap;
        // Put in while the flash still waited for its answers, it is started
        // soon after, not only at the empty fixture's next periodic power-up.
        const auto started = events->Of(K::UnitStarted);
        ASSERT_EQ(started.size(), 2u) << gap;
        // Counts from whichever came later, the end of the first unit or the arrival of the
        // second. With a gap of 300 and an abort at 7500, the start must come before 9500; with a
        // gap of 3000 the second goes in at 9000 and must start before 11000.
        EXPECT_LT(started[1].ms, std::max(finished[0].ms, 6000 + gap) + 2000) << gap;
        // A pulled unit must not pass for a failed adapter, so neither the hub nor the slot may be
        // touched.
        EXPECT_TRUE(events->Of(K::HubReset).empty()) << gap;
        EXPECT_TRUE(events->Of(K::SlotRemoved).empty()) << gap;
    }
    // Wherever in the flash it is pulled (before the update command, at the
    // first block, between a block and its answer, near the end), the unit
    // is aborted within 2 s, as one that may wait in its bootloader.
    Folder folder;
    // Virtual time makes such exact moments repeatable. A change to the flash's timing shifts
    // which phase each of them hits, though the assertions may go on passing.
    for (const double pulledAt : {2600.0, 2900.0, 3760.0, 4380.0, 9010.0, 10200.0}) {
        const std::string scenario = folder.Write("s.json", OneFixture({Unit(1000, pulledAt)}));
        const auto finished = RunStation({scenario, FirmwareRecipe(folder), 20000})->Of(K::UnitFinished);
        ASSERT_EQ(finished.size(), 1u) << pulledAt;
        EXPECT_EQ(finished[0].result, UnitResult::Aborted) << pulledAt;
        EXPECT_NE(finished[0].message.find("Bootloader"), std::string::npos) << pulledAt << ": " << finished[0].message;
        EXPECT_LE(finished[0].ms - pulledAt, 2000.0) << pulledAt;
    }
}

// Taken out once its transfer was through, and the next unit put in before
// the flashed one is asked again: that answer is not the flashed unit's (its
// update count says so), so the first is aborted and the next one runs. A
// unit that stays and reports its old firmware still fails.
TEST(UnitSteps, aUnitSwappedRightAfterItsFlashIsAborted_andTheNextRuns_oneThatStaysOldFails)
{
    Folder folder;
    const Recipe recipe = FirmwareRecipe(folder);
    // A rehearsal with a unit that stays, to learn the timing from the run itself and not from
    // fixed numbers.
    const std::string stays = folder.Write("stays.json", OneFixture({Unit(1000, 0)}));
    // The last block goes out at the last progress before the step's end;
    // 700 ms later its answer is in and the station powers the unit up again.
    double lastBlock = 0;
    // Each match overwrites the one before, so the latest remains. Progress of 1.0 is left out
    // because it marks the step's end, not a block going out.
    for (const auto& e : RunStation({stays, recipe, 30000})->Of(K::StepProgress))
        if (e.step == "firmware" && e.progress < 1.0) lastBlock = e.ms;
    ASSERT_GT(lastBlock, 0);
    for (const double gap : {100.0, 600.0}) {
        // If the last block went out at 10000, the first unit leaves at 10700 and the next goes in
        // at 10800 or 11300.
        const double pulledAt = lastBlock + 700.0;
        const std::string scenario =
            folder.Write("s.json", OneFixture({Unit(1000, pulledAt), Unit(pulledAt + gap, 0)}));
        const auto finished = RunStation({scenario, recipe, 60000})->Of(K::UnitFinished);
        ASSERT_EQ(finished.size(), 2u) << gap;
        EXPECT_EQ(finished[0].result, UnitResult::Aborted) << gap << ": " << finished[0].message;
        EXPECT_EQ(finished[0].step, "firmware") << gap;
        EXPECT_NE(finished[0].message.find("ein anderes"), std::string::npos) << gap << ": " << finished[0].message;
        EXPECT_EQ(finished[1].result, UnitResult::Pass) << gap << ": " << finished[1].message;
        EXPECT_EQ(finished[1].firmwareAfter, 54) << gap;
    }
    // Flashed, but it keeps reporting 5.3.
    const std::string old = folder.Write(
        "old.json", R"({"adapters": [{"chipType": 5, "portId": 65537, "units": [{"insertAtMs": 1000, "device": )"
                    R"({"firmwareVersion": 53, "hardwareId": 5001, "updateCount": 3}}]}]})");
    // The device has no firmwareVersionAfterFlash and no removal time. The old version is thus the
    // unit's own answer, which makes it a Fail, where the swapped unit above is Aborted.
    const auto finished = RunStation({old, recipe, 30000})->Of(K::UnitFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].result, UnitResult::Fail) << finished[0].message;
    EXPECT_EQ(finished[0].code, ErrorCode::VerificationFailed);
}

TEST(UnitSteps, aRefusedFlashWithTheUnitStillInIsTheUnitsFail)
{
    Folder folder;
    // Passed as Unit's extra text, hence the leading comma. Only block 2 is given refusals, so the
    // flash has begun by the time it is turned down.
    const std::string refused = R"(, "bootloader": {"blockAnswers": [{"block": 2, "answers": [255, 255, 255, 255, 255, 255, 255, 255, 255, 255]}]})";
    const std::string scenario = folder.Write("s.json", OneFixture({Unit(1000, 0, refused)}));
    const auto events = RunStation({scenario, FirmwareRecipe(folder), 40000});
    const auto finished = events->Of(K::UnitFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].result, UnitResult::Fail) << finished[0].message;
    EXPECT_EQ(finished[0].code, ErrorCode::BootloaderRefused);
}

TEST(UnitSteps, aSecondInterruptDuringAFlashEndsTheUnitAsInterrupted_noHubReset)
{
    Folder folder;
    // Two fixtures, both flashing when the second interrupt comes: the hub
    // would be the reading if an interruption passed for a removal.
    const std::string scenario = folder.Write(
        "s.json", R"({"adapters": [{"chipType": 5, "portId": 65537, "units": [)" + Unit(1000, 0) +
                      R"(]}, {"chipType": 5, "portId": 65538, "units": [)" + Unit(1000, 0) + "]}]}");
    // The time limit is 0 here; the stop level below is what ends the run.
    StationRun run{scenario, FirmwareRecipe(folder), 0};
    // The higher level is tested first, since a time past 7000 is past 6000 too: 6500 gives 1 and
    // 7000 gives 2. Both moments lie within the flash, which runs from about 3 s to 11 s.
    run.stopLevel = [](double now) { return now >= 7000 ? 2 : now >= 6000 ? 1 : 0; };
    const auto events = RunStation(run);
    const auto finished = events->Of(K::UnitFinished);
    ASSERT_EQ(finished.size(), 2u);
    // Both units have to end alike, so the order in which they finish doesn't matter.
    for (const auto& f : finished) {
        EXPECT_EQ(f.step, "firmware");
        EXPECT_EQ(f.code, ErrorCode::Interrupted) << f.message;
        EXPECT_EQ(f.result, UnitResult::Aborted);
        EXPECT_EQ(f.message, "unterbrochen im Schritt firmware; das Gerät erneut einsetzen, dann läuft es neu");
    }
    EXPECT_TRUE(events->Of(K::HubReset).empty());
    EXPECT_TRUE(events->Of(K::SlotRemoved).empty());
}

TEST(UnitSteps, aUnitPulledDuringTheSettingsOrTheFinalReadIsAbortedWithinTwoSeconds)
{
    Folder folder;
    const Recipe recipe =
        LoadOk(folder.Write("recipe.ini", "[recipe]\nname=S\nhardwareId=5001\n[settings]\nfile=" + kSettings + "\n"));
    // When the writes, the read-back and the final read of a unit that stays run.
    const std::string stays = folder.Write("stays.json", OneFixture({Unit(1000, 0)}));
    // The unit that stays supplies the times, and the same recipe is then run again with a unit
    // pulled at moments measured from them.
    const auto whole = RunStation({stays, recipe, 20000});
    std::vector<double> writes;
    for (const auto& e : whole->Of(K::StepProgress))
        if (e.step == "settings") writes.push_back(e.ms);
    // One progress event for each of the 16 writes; front() and back() below also need the list
    // not to be empty.
    ASSERT_EQ(writes.size(), 16u);
    double finalRead = 0;
    for (const auto& e : whole->Of(K::StepStarted))
        if (e.step == "final-read") finalRead = e.ms;
    // Still 0 if the final read never started, which would put the pull before the unit was even
    // in.
    ASSERT_GT(finalRead, 0);
    // Offsets place each pull just inside its phase. If the final read starts at 5000, the unit
    // leaves at 5010 and has to be reported by 7010.
    const struct {
        const char* name;
        double pulledAt;
        const char* step;
    } moments[] = {{"firstWrite", writes.front() + 20.0, "settings"},
                   {"readBack", writes.back() + 100.0, "settings"},
                   {"finalRead", finalRead + 10.0, "final-read"}};
    for (const auto& m : moments) {
        const std::string scenario = folder.Write("s.json", OneFixture({Unit(1000, m.pulledAt)}));
        const auto events = RunStation({scenario, recipe, 40000});
        const auto finished = events->Of(K::UnitFinished);
        ASSERT_EQ(finished.size(), 1u) << m.name;
        EXPECT_EQ(finished[0].result, UnitResult::Aborted) << m.name << ": " << finished[0].message;
        EXPECT_EQ(finished[0].step, m.step) << m.name;
        EXPECT_EQ(finished[0].message, std::string("Gerät entnommen im Schritt ") + m.step) << m.name;
        EXPECT_LE(finished[0].ms - m.pulledAt, 2000.0) << m.name;
    }
}

TEST(UnitSteps, theFirmwarePinnedAtStartIsFlashed_aChangedFileIsSaidOnce)
{
    // Three ways the file can differ from what was pinned: other contents that are valid HEX, no
    // file at all, and the old contents with a line added.
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"replaced", [](const std::string& p) { std::ofstream(p, std::ios::binary) << ":00000001FF\n"; }},
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }},
        {"garbled", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "rubbish\n"; }},
    };
    for (const auto& c : cases) {
        Folder folder;
        const Recipe recipe = FirmwareRecipe(folder);
        const std::string hex = recipe.firmware->file;
        const std::string scenario =
            folder.Write("s.json", OneFixture({Unit(1000, 20000), Unit(22000, 40000), Unit(42000, 0)}));
        StationRun run{scenario, recipe, 60000};
        // The hook runs at every turn of the loop, so this flag keeps the change to a single time;
        // without it "garbled" would append again and again.
        bool changed = false;
        run.meanwhile = [&](double now) {
            // 16000 falls after the first unit's flash and before the second goes in at 22000. The
            // first is thus flashed with the file intact, the other two with it changed.
            if (!changed && now >= 16000) {
                changed = true;
                c.change(hex);
            }
        };
        const auto events = RunStation(run);
        const auto finished = events->Of(K::UnitFinished);
        ASSERT_EQ(finished.size(), 3u) << c.name;
        for (const auto& f : finished) EXPECT_EQ(f.result, UnitResult::Pass) << c.name << ": " << f.message;
        const auto notices = events->Of(K::Notice);
        // Two units are flashed after the change, yet only one notice may come.
        ASSERT_EQ(notices.size(), 1u) << c.name;
        EXPECT_NE(notices[0].message.find(recipe.firmware->sha256), std::string::npos) << notices[0].message;
        EXPECT_NE(notices[0].message.find("geändert"), std::string::npos) << notices[0].message;
    }
}

TEST(UnitSteps, theRecordNamesTheBytesFlashed_asTheCommandLinesFlashDoes)
{
    Folder folder;
    const Recipe recipe = FirmwareRecipe(folder);
    UnitOutcome flashed;
    // Filled in by hand from the pinned image, with no station run, so this checks only how the
    // record carries the values over.
    flashed.flashedSha256 = recipe.firmware->pinned->FlashedSha256();
    flashed.flashedBytes = recipe.firmware->pinned->FlashedBytes();
    const auto d = nlohmann::json::parse(UnitRecord({}, recipe, "1", 1, 1, flashed).details);
    // 896 bytes, tied to the contents of station-firmware.hex; another image there may need
    // another number here.
    EXPECT_EQ(d["flashedBytes"], 14 * 64);
    EXPECT_EQ(d["flashedSha256"], recipe.firmware->pinned->FlashedSha256());
    EXPECT_EQ(d["flashedSha256"].get<std::string>().size(), 64u);
    // An outcome without a flash must leave the key out altogether. The check uses contains
    // because operator[] on a const JSON object may not be asked for a key that isn't there.
    const auto none = nlohmann::json::parse(UnitRecord({}, recipe, "1", 1, 1, UnitOutcome{}).details);
    EXPECT_FALSE(none.contains("flashedSha256"));
}

// A V5.4 unit with the given device keys, in from 1 s on.
std::string Unit54(const std::string& extra)
{
    // No removal time, so the unit stays in. Extra text again has to begin with a comma.
    return R"({"insertAtMs": 1000, "device": {"firmwareVersion": 54, "hardwareId": 5001, )"
           R"("settings": [0, 1, 244, 4, 8, 16, 194, 197, 1, 2, 2, 2, 50, 127, 0, 1])" +
           extra + "}}";
}

TEST(UnitSteps, calibrationAndTheOutputTest_eachOutcomeAsTheUnitGivesIt)
{
    std::string presses;
    // Presses of 500 ms at 2000, 3500 and so on up to 39500, 26 in all. They cover a long stretch,
    // so the case doesn't depend on the exact moment the output test begins.
    for (int t = 2000; t < 40000; t += 1500) presses += (presses.empty() ? "" : ", ") + std::string(R"({"atMs": )") +
                                                         std::to_string(t) + R"(, "durationMs": 500})";
    const std::string calibrated =
        R"(, "references": [15003, 15198, 15402], "tester": "ABK", "firstCalibration": {"day": 14, "month": 3, "year": 2024}, "calibrationCount": 1)";
    // Each row gives the recipe's section, the device's extra keys and the expected end. The
    // expected steps include the one that failed and stop there, so a failed unit has no
    // final-read.
    const struct {
        const char* name;
        const char* recipe;
        std::string device;
        UnitResult result;
        const char* step; // the one that failed, or "" on a pass
        std::optional<ErrorCode> code;
        std::vector<std::string> steps;
    } cases[] = {
        {"run", "[calibration]\nmode=run\ntester=ABK\n", "", UnitResult::Pass, "", std::nullopt,
         {"connect", "calibration", "final-read"}},
        {"requireCalibrated", "[calibration]\nmode=require\n", calibrated, UnitResult::Pass, "", std::nullopt,
         {"connect", "calibration", "final-read"}},
        {"requireNotCalibrated", "[calibration]\nmode=require\n", "", UnitResult::Fail, "calibration",
         ErrorCode::VerificationFailed, {"connect", "calibration"}},
        {"outputSwitches", "[outputTest]\nenabled=yes\n", R"(, "presses": [)" + presses + "]", UnitResult::Pass, "",
         std::nullopt, {"connect", "output-test", "final-read"}},
        {"outputTimesOut", "[outputTest]\nenabled=yes\n", "", UnitResult::Fail, "output-test",
         ErrorCode::VerificationFailed, {"connect", "output-test"}},
    };
    for (const auto& c : cases) {
        Folder folder;
        const Recipe recipe =
            LoadOk(folder.Write("recipe.ini", std::string("[recipe]\nname=C\nhardwareId=5001\n") + c.recipe));
        const std::string scenario = folder.Write("s.json", OneFixture({Unit54(c.device)}));
        const auto events = RunStation({scenario, recipe, 60000});
        const auto finished = events->Of(K::UnitFinished);
        ASSERT_EQ(finished.size(), 1u) << c.name;
        EXPECT_EQ(finished[0].result, c.result) << c.name << ": " << finished[0].message;
        EXPECT_EQ(finished[0].step, c.step) << c.name;
        EXPECT_EQ(finished[0].code, c.result == UnitResult::Pass ? std::nullopt : c.code) << c.name;
        std::vector<std::string> steps;
        // Compared as a whole list, so a step that is missing, added or out of order fails the
        // case.
        for (const auto& st : finished[0].steps) steps.push_back(st.name);
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(UnitSteps, aUnitPulledInAnyStepIsAbortedInThatStep_whateverTheHalfGoneLineBrought)
{
    const struct {
        const char* name;
        const char* recipe;
        const char* step;
    } cases[] = {
        {"calibrationRun", "[calibration]\nmode=run\ntester=ABK\n", "calibration"},
        {"calibrationRequired", "[calibration]\nmode=require\n", "calibration"},
        {"outputTest", "[outputTest]\nenabled=yes\n", "output-test"},
        {"finalRead", "[settings]\nfile=" VORLO_SCENARIO_DIR "/station-settings.ini\n", "final-read"},
    };
    for (const auto& c : cases) {
        Folder folder;
        const Recipe recipe =
            LoadOk(folder.Write("recipe.ini", std::string("[recipe]\nname=C\nhardwareId=5001\n") + c.recipe));
        // When the step runs for a unit that stays.
        const auto whole = RunStation({folder.Write("stays.json", OneFixture({Unit54("")})), recipe, 60000});
        // Both start at 0, so a step that never began or never finished is caught by the ASSERT_LT
        // below before any pull time is worked out from them.
        double begun = 0, ended = 0;
        for (const auto& e : whole->events) {
            if (e.step != c.step) continue;
            if (e.kind == K::StepStarted) begun = e.ms;
            if (e.kind == K::StepFinished) ended = e.ms;
        }
        ASSERT_LT(begun, ended) << c.name;
        for (const double share : {0.2, 0.5}) {
            // For a step from 2000 to 4000 the pulls come at 2400 and 3000, so both fall inside it
            // however long the step takes.
            const double pulled = begun + (ended - begun) * share;
            std::ostringstream unit;
            unit << R"({"insertAtMs": 1000, "removeAtMs": )" << pulled
                 << R"(, "device": {"firmwareVersion": 54, "hardwareId": 5001}})";
            const auto events = RunStation({folder.Write("s.json", OneFixture({unit.str()})), recipe, 60000});
            const auto finished = events->Of(K::UnitFinished);
            ASSERT_EQ(finished.size(), 1u) << c.name;
            EXPECT_EQ(finished[0].result, UnitResult::Aborted) << c.name << " " << share << ": " << finished[0].message;
            EXPECT_EQ(finished[0].step, c.step) << c.name << " " << share;
            // The same code for each step: a calibration or output test cut off by the pull must
            // not end as VerificationFailed, which would blame the unit.
            EXPECT_EQ(finished[0].code, ErrorCode::NoAnswer) << c.name << " " << share;
        }
    }
}

} // namespace
} // namespace vorlo::station
