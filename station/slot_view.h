#pragma once

#include "common/slot_figures.h"
#include "station/station_event.h"
#include "station/tally.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {

// What a board shows of one slot. The terminal's board and the window's
// board both draw what the view holds and decide nothing of their own.
enum class SlotState { NoAdapter, Empty, Running, Pass, Fail, Error, Aborted };

// The verdicts: a unit's result as its slot shows it.
SlotState StateOf(UnitResult result);
bool IsVerdict(SlotState state);

// The state as one word, the same for every result wherever it is named:
// "kein Adapter", "leer", "läuft", "Bestanden", "Fehler", "Störung",
// "Abgebrochen" (translated).
std::string StateWord(SlotState state);
// A verdict in capitals as a tile shows it from afar ("FEHLER"); the quiet
// states as StateWord says them.
std::string StateBanner(SlotState state);
// What the operator does next with the unit of a station's trouble or one
// taken out early; empty for the other states.
std::string StateAdvice(SlotState state);
// "Einheit 7".
std::string UnitText(int unit);
// "65537": a port ID as every text of the tool writes it (the decimal the
// adapter list, the main window and the history give).
std::string PortIdText(std::uint32_t portId);

// The header's counts, in the same words on both boards: "Bestanden: 9",
// "Fehler: 2", "Störungen: 0", "Abgebrochen: 1", "Ausbeute: 81,8 %",
// "Einheiten/h: 180" ("–" for a figure not there yet).
struct CountTexts {
    std::string passed;
    std::string failed;
    std::string errors;
    std::string aborted;
    std::string yield;
    std::string rate;
};
CountTexts Counts(const Tally& tally, std::optional<double> unitsPerHour);

struct SlotView {
    std::string slot; // the recipe's name, as it came (escape it to show it)
    std::uint32_t portId = 0;
    SlotState state = SlotState::NoAdapter;
    // The adapter went away while a unit ran: the slot reads as a station's
    // trouble, not as quietly empty.
    bool adapterLost = false;
    int unit = 0;          // the unit running or last finished, from 1
    std::string step;      // the step under way, or the one the unit ended in
    int stepIndex = 0;     // 1-based; 0 before the first step
    int stepCount = 0;
    double progress = 0.0; // 0..1 within the step
    // The latest word while the unit runs: "Einheit 7", then what each step
    // says it does and did.
    std::string activity;
    // Why the slot is in its state: the verdict's reason with the step it
    // ended at ("Einstellungen: ..."), or why the adapter went; empty when
    // there is nothing to say.
    std::string reason;
    double startedMs = 0.0;
    double endedMs = -1.0; // when the last unit ended; -1: none yet
    // The label and retest mark of the unit running or last finished.
    std::string label;
    bool retest = false;
    // The slot's units in this run; why it is suspect (empty: it is not).
    SlotFigures figures;
    std::string suspect;
    // The fixture's cycles and its maintenance limit; none: not kept, no
    // limit. Due once it reached the limit.
    std::optional<std::int64_t> cycles;
    std::optional<std::int64_t> cycleLimit;
    bool due = false;

    bool Running() const { return state == SlotState::Running; }
    // How far the whole unit is, 0..1: the steps done and the part of the
    // one under way.
    double UnitProgress() const;
    // How long the unit has run (to nowMs) or ran; none before a unit.
    std::optional<double> ElapsedMs(double nowMs) const;
};

// The slot's figures as a tile shows them: "12 Einheiten, Ausbeute 91,7 %"
// ("–" before any verdict).
std::string SlotFiguresText(const SlotView& view);
// "Zyklen: 1234 / 5000", "Zyklen: 1234"; empty while not kept.
std::string CyclesText(const SlotView& view);
// What a tile says of its fixture beside its unit: the suspect reason, the
// maintenance due; empty when neither.
std::string FixtureWarning(const SlotView& view);

// The station as its boards show it, reduced from its events: a view per
// slot in the order of their port IDs and the counts of the header.
class StationView {
public:
    // A slot shown before its adapter is there (the window shows the
    // recipe's slots from the start).
    void AddSlot(const std::string& slot, std::uint32_t portId);
    // Takes one event; returns the slot it changed, null when it changed
    // none (the station's own events, a hub reset, a notice).
    const SlotView* Apply(const StationEvent& event);

    const std::vector<SlotView>& slotViews() const { return slots_; }
    const SlotView* Find(const std::string& slot) const;
    const Tally& tally() const { return tally_; }
    // The station's own summary replaces the counts once it ended.
    void SetTally(const Tally& tally) { tally_ = tally; }
    // Units per hour against the station's clock now: the figure moves
    // between events too.
    std::optional<double> UnitsPerHourAt(double nowMs) const;
    // When the last event came, on the station's clock.
    double lastMs() const { return tally_.lastMs; }

private:
    SlotView& SlotFor(const StationEvent& event);

    std::vector<SlotView> slots_;
    Tally tally_;
};

} // namespace vorlo::station
