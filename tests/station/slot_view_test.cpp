// The station's view as both boards draw it: event sequences reduced to a
// slot's state, step, activity and reason; the header's figures; the words.

#include "common/translate.h"
#include "common/unit_figures.h"
#include "station/slot_view.h"
#include "station/step.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {
namespace {

using K = StationEvent::Kind;

// Base of the other builders: each event they make names the same slot and port, so a whole
// sequence lands in one slot of the view.
StationEvent Event(K kind, double ms = 0.0)
{
    StationEvent e;
    e.kind = kind;
    e.ms = ms;
    e.slot = "Platz 1";
    e.portId = 0x00010001u;
    return e;
}

StationEvent Started(int unit, int steps, double ms)
{
    StationEvent e = Event(K::UnitStarted, ms);
    e.unit = unit;
    e.stepCount = steps;
    return e;
}

// Leaves ms at 0 and fixes the step count at 4, the divisor behind the progress values expected in
// the table.
StationEvent Step(K kind, const char* step, int index, double progress, const char* message)
{
    StationEvent e = Event(kind);
    e.step = step;
    e.stepIndex = index;
    e.stepCount = 4;
    e.progress = progress;
    e.message = message;
    return e;
}

// The result is optional because a unit can end without one; the view must then show an error, not
// a pass.
StationEvent Finished(std::optional<UnitResult> result, const char* step, const char* message, double ms)
{
    StationEvent e = Event(K::UnitFinished, ms);
    e.unit = 3;
    e.result = result;
    e.step = step;
    e.message = message;
    return e;
}

// A result here means that a unit was in when the adapter went, which the view reports as a lost
// adapter; std::nullopt means the slot was idle.
StationEvent Removed(std::optional<UnitResult> result, const char* message)
{
    StationEvent e = Event(K::SlotRemoved);
    e.result = result;
    e.message = message;
    return e;
}

// One row: the events to apply in order, then what the slot must show afterwards. elapsedAt10s is
// the unit's time asked for at clock 10000: a unit started at 1000 and still running gives 9000,
// one finished at 2500 stays at 1500, and std::nullopt means there is no time to show.
struct Case {
    const char* name;
    std::vector<StationEvent> events;
    SlotState state;
    std::string activity;
    std::string reason;
    int stepIndex;
    double unitProgress;
    bool adapterLost;
    std::optional<double> elapsedAt10s;
};

TEST(SlotView, eventSequencesGiveTheSlotsStateStepAndReason)
{
    const auto added = Event(K::SlotAdded);
    const auto started = Started(3, 4, 1000.0);
    // Progress over the unit counts the steps before this one as done: step 3 of 4 at one half
    // gives (2 + 0.5) / 4 = 0.625.
    const auto settings = Step(K::StepStarted, "settings", 3, 0.5, "übertrage die Einstellungen");
    // Its progress of 1.0 does not reach the view: the row that uses it still expects 0.5 within
    // step 3, so a finished step changes the words and leaves the bar alone.
    const auto told = Step(K::StepFinished, "settings", 3, 1.0, "16 Bytes übernommen");
    // The empty message must not wipe the last activity, while index and progress are still taken
    // over: step 2 at a quarter gives (1 + 0.25) / 4 = 0.3125.
    const auto silentProgress = Step(K::StepProgress, "firmware", 2, 0.25, "");
    const Case cases[] = {
        {"adapter found", {added}, SlotState::Empty, "", "", 0, 0.0, false, std::nullopt},
        {"unit started", {added, started}, SlotState::Running, "Einheit 3", "", 0, 0.0, false, 9000.0},
        {"step under way", {added, started, settings}, SlotState::Running, "übertrage die Einstellungen", "", 3,
         (2 + 0.5) / 4, false, 9000.0},
        {"step says what it did", {added, started, settings, told}, SlotState::Running, "16 Bytes übernommen", "", 3,
         (2 + 0.5) / 4, false, 9000.0},
        {"a progress without words keeps the last", {added, started, settings, silentProgress}, SlotState::Running,
         "übertrage die Einstellungen", "", 2, (1 + 0.25) / 4, false, 9000.0},
        {"fail names its step", {added, started, settings, Finished(UnitResult::Fail, "settings", "weicht ab", 2500.0)},
         SlotState::Fail, "übertrage die Einstellungen", "Einstellungen: weicht ab", 3, (2 + 0.5) / 4, false, 1500.0},
        {"pass", {added, started, Finished(UnitResult::Pass, "", "alle Schritte bestanden", 3000.0)},
         SlotState::Pass, "Einheit 3", "alle Schritte bestanden", 0, 0.0, false, 2000.0},
        {"unknown step by its id", {added, started, Finished(UnitResult::Error, "polish", "kein Tuch", 3000.0)},
         SlotState::Error, "Einheit 3", "polish: kein Tuch", 0, 0.0, false, 2000.0},
        {"no result is no verdict", {added, started, Finished(std::nullopt, "", "", 3000.0)}, SlotState::Error,
         "Einheit 3", "", 0, 0.0, false, 2000.0},
        {"taken out clears the verdict",
         {added, started, Finished(UnitResult::Aborted, "firmware", "weg", 3000.0), Event(K::UnitRemoved)},
         SlotState::Empty, "", "", 0, 0.0, false, 2000.0},
        {"adapter lost under a unit",
         {added, started, Removed(UnitResult::Aborted, "Adapter während Einheit 3 verloren")}, SlotState::NoAdapter,
         "Einheit 3", "Adapter während Einheit 3 verloren", 0, 0.0, true, std::nullopt},
        {"adapter gone quietly", {added, Removed(std::nullopt, "")}, SlotState::NoAdapter, "", "", 0, 0.0, false,
         std::nullopt},
        {"adapter back after a loss",
         {added, started, Removed(UnitResult::Aborted, "verloren"), Event(K::SlotAdded)}, SlotState::Empty, "", "",
         0, 0.0, false, std::nullopt},
        {"next unit starts afresh",
         {added, started, settings, Finished(UnitResult::Fail, "settings", "weicht ab", 2500.0),
          Event(K::UnitRemoved), Started(4, 4, 9000.0)},
         SlotState::Running, "Einheit 4", "", 0, 0.0, false, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationView view;
        // Apply returns the slot the event touched, so a null here means the event was not matched
        // to a slot.
        for (const auto& e : c.events) EXPECT_NE(view.Apply(e), nullptr);
        // Also proves that a second SlotAdded for the same port reuses the slot. It has to be an
        // ASSERT, since front() on an empty list is undefined.
        ASSERT_EQ(view.slotViews().size(), 1u);
        const SlotView& s = view.slotViews().front();
        EXPECT_EQ(s.slot, "Platz 1");
        EXPECT_EQ(s.portId, 0x00010001u);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.activity, c.activity);
        EXPECT_EQ(s.reason, c.reason);
        EXPECT_EQ(s.stepIndex, c.stepIndex);
        EXPECT_DOUBLE_EQ(s.UnitProgress(), c.unitProgress);
        EXPECT_EQ(s.adapterLost, c.adapterLost);
        EXPECT_EQ(s.ElapsedMs(10000.0), c.elapsedAt10s);
    }
}

TEST(SlotView, slotsInPortIdOrder_stationEventsChangeNoSlot)
{
    StationView view;
    // Slots are added out of order on purpose. A slot added this way has no adapter until a
    // SlotAdded event arrives, which is why "links" is still NoAdapter at the end while "Mitte",
    // which came by event, is Empty.
    view.AddSlot("rechts", 0x00010003u);
    view.AddSlot("links", 0x00010001u);
    StationEvent e = Event(K::SlotAdded);
    e.slot = "Mitte";
    e.portId = 0x00010002u;
    EXPECT_EQ(view.Apply(e)->slot, "Mitte");
    // These events carry no slot and no port. The message mentions an adapter number, yet Apply
    // must not derive a slot from the text, so it returns null and the order below still has three
    // entries.
    for (K kind : {K::StationStarted, K::HubReset, K::Notice, K::StationStopped}) {
        StationEvent station;
        station.kind = kind;
        station.message = "Adapter 65540 steht nicht im Rezept";
        EXPECT_EQ(view.Apply(station), nullptr);
    }
    std::vector<std::string> order;
    for (const auto& s : view.slotViews()) order.push_back(s.slot);
    EXPECT_EQ(order, (std::vector<std::string>{"links", "Mitte", "rechts"}));
    EXPECT_EQ(view.Find("links")->state, SlotState::NoAdapter);
    EXPECT_EQ(view.Find("Mitte")->state, SlotState::Empty);
}

// The yield leaves the station's errors and the units taken out aside and
// rounds half up; the units per hour move on with the clock between events.
TEST(SlotView, headerFiguresFromTheCounts)
{
    StationView view;
    const UnitResult results[] = {UnitResult::Pass, UnitResult::Fail, UnitResult::Error, UnitResult::Aborted,
                                  UnitResult::Fail, UnitResult::Fail, UnitResult::Fail, UnitResult::Fail,
                                  UnitResult::Fail, UnitResult::Fail};
    // There is no rate before a unit has started, and none two lines further on either, where one
    // has started but none has finished.
    EXPECT_FALSE(view.UnitsPerHourAt(0.0));
    view.Apply(Started(1, 4, 60000.0));
    EXPECT_FALSE(view.UnitsPerHourAt(120000.0));
    double ms = 60000.0;
    // Each finish comes 36 s after the one before, so the tenth falls at 60000 + 10 * 36000 =
    // 420000 ms.
    for (UnitResult r : results) view.Apply(Finished(r, "", "", ms += 36000.0));
    const Tally& t = view.tally();
    EXPECT_EQ(t.passed, 1);
    EXPECT_EQ(t.failed, 7);
    EXPECT_EQ(t.errors, 1);
    EXPECT_EQ(t.aborted, 1);
    EXPECT_EQ(t.YieldTenths(), 125); // 1 of 8: 12.5 %
    EXPECT_EQ(YieldText(t.passed, t.failed), "12,5 %");
    // Ten units in the six minutes since the first started.
    EXPECT_DOUBLE_EQ(*view.UnitsPerHourAt(ms), 100.0);
    // The count stays at ten while the clock moves on: ten units in twelve minutes are 50 per
    // hour. The tally's own figure below takes no clock and stays at 100.
    EXPECT_DOUBLE_EQ(*view.UnitsPerHourAt(ms + 360000.0), 50.0);
    EXPECT_DOUBLE_EQ(*t.UnitsPerHour(), 100.0);

    // Edges of the yield: nothing judged gives no figure and a dash instead of a division by zero,
    // 2 of 3 is 66.67 % and rounds up to 667 tenths, and 1 of 3 rounds down to 333.
    const struct {
        std::int64_t passed, failed;
        std::optional<std::int64_t> tenths;
        const char* text;
    } yields[] = {{0, 0, std::nullopt, "–"}, {2, 1, 667, "66,7 %"}, {1, 2, 333, "33,3 %"},
                  {1, 0, 1000, "100,0 %"}, {0, 3, 0, "0,0 %"}, {999, 1, 999, "99,9 %"}};
    for (const auto& y : yields) {
        EXPECT_EQ(YieldTenths(y.passed, y.failed), y.tenths) << y.passed << "/" << y.failed;
        EXPECT_EQ(YieldText(y.passed, y.failed), y.text) << y.passed << "/" << y.failed;
    }
}

// The language is one setting for the whole process. The destructor puts German back, not whatever
// was set before, because other tests compare German texts and would fail after an English pass.
class LanguageScope {
public:
    explicit LanguageScope(const std::string& language) { SetupTranslation(nullptr, language); }
    ~LanguageScope() { SetupTranslation(nullptr, "de"); }
};

// One word per result wherever it is named, in both languages.
TEST(SlotView, oneWordForEachStateInBothLanguages)
{
    const struct {
        const char* language;
        std::vector<std::string> words;
        std::vector<std::string> banners;
        std::vector<std::string> counts;
    } cases[] = {
        {"de",
         {"kein Adapter", "leer", "läuft", "Bestanden", "Fehler", "Störung", "Abgebrochen"},
         {"kein Adapter", "leer", "läuft", "BESTANDEN", "FEHLER", "STÖRUNG", "ABGEBROCHEN"},
         {"Bestanden: 9", "Fehler: 2", "Störungen: 0", "Abgebrochen: 1", "Ausbeute: 81,8 %", "Einheiten/h: 242"}},
        {"en",
         {"adapter gone", "empty", "running", "Passed", "Failed", "Error", "Aborted"},
         {"adapter gone", "empty", "running", "PASSED", "FAILED", "ERROR", "ABORTED"},
         {"Passed: 9", "Failed: 2", "Errors: 0", "Aborted: 1", "Yield: 81.8 %", "Units/h: 242"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        std::vector<std::string> words;
        std::vector<std::string> banners;
        for (SlotState s : {SlotState::NoAdapter, SlotState::Empty, SlotState::Running, SlotState::Pass,
                            SlotState::Fail, SlotState::Error, SlotState::Aborted}) {
            words.push_back(StateWord(s));
            banners.push_back(StateBanner(s));
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(banners, c.banners);
        // With 9 passed and 2 failed the yield is 9 / 11 = 81.8 %; counting the aborted unit as
        // well would give 75 %. The rate of 241.6 is shown as the whole number 242.
        Tally t;
        t.passed = 9;
        t.failed = 2;
        t.aborted = 1;
        const CountTexts counts = Counts(t, 241.6);
        EXPECT_EQ((std::vector<std::string>{counts.passed, counts.failed, counts.errors, counts.aborted, counts.yield,
                                            counts.rate}),
                  c.counts);
    }
    EXPECT_EQ(PortIdText(0x00010001u), "65537");
    // The scope object of the last pass is gone by now, so the titles are German again. A step id
    // without a title comes back unchanged.
    EXPECT_EQ(StepTitleOf("settings"), "Einstellungen");
    EXPECT_EQ(StepTitleOf("polish"), "polish");
    EXPECT_EQ(StepTitleOf("measure"), "Messung");
}

} // namespace
} // namespace vorlo::station
