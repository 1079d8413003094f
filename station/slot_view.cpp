/*
 * Reduces the stream of station events to one view per slot and words that view for the boards.
 * Apply counts an event in the tally, finds or creates the slot it names and overwrites the fields
 * its kind touches; the text functions only read the result. The slots lie in one vector sorted by
 * port ID, so adding a slot can move the others, and a pointer from Find or Apply holds only until
 * then. Nothing here locks: the caller must keep events and reads from overlapping.
 */
#include "station/slot_view.h"

#include "common/translate.h"
#include "common/unit_figures.h"
#include "station/step.h"

#include <algorithm>
#include <iterator>

namespace vorlo::station {

using K = StationEvent::Kind;

namespace {

// A unit's end counted for its slot. A suspect flag stays for the run: the
// contacts are to be looked at even when the next unit passes.
void ApplyFigures(SlotView& s, const StationEvent& e)
{
    // A finish without a result goes in as "error", in line with the Error state Apply gives the
    // slot.
    s.figures.Add(e.result ? ResultName(*e.result) : "error",
                  e.code ? std::string(ErrorCodeName(*e.code)) : std::string());
}

} // namespace

SlotState StateOf(UnitResult result)
{
    switch (result) {
    case UnitResult::Pass: return SlotState::Pass;
    case UnitResult::Fail: return SlotState::Fail;
    case UnitResult::Error: return SlotState::Error;
    case UnitResult::Aborted: return SlotState::Aborted;
    }
    // Without a default label a compiler can warn of a result left out; a value outside the enum
    // reads as Error.
    return SlotState::Error;
}

bool IsVerdict(SlotState s)
{
    return s == SlotState::Pass || s == SlotState::Fail || s == SlotState::Error || s == SlotState::Aborted;
}

std::string StateWord(SlotState s)
{
    switch (s) {
    case SlotState::NoAdapter: return Tr("kein Adapter");
    case SlotState::Empty: return Tr("leer");
    case SlotState::Running: return Tr("läuft");
    case SlotState::Pass: return Tr("Bestanden");
    case SlotState::Fail: return Tr("Fehler");
    case SlotState::Error: return Tr("Störung");
    case SlotState::Aborted: return Tr("Abgebrochen");
    }
    return {};
}

std::string StateBanner(SlotState s)
{
    // Capitals of their own in the catalogue: an "ö" has no ASCII upper case.
    switch (s) {
    case SlotState::Pass: return Tr("BESTANDEN");
    case SlotState::Fail: return Tr("FEHLER");
    case SlotState::Error: return Tr("STÖRUNG");
    case SlotState::Aborted: return Tr("ABGEBROCHEN");
    default: return StateWord(s);
    }
}

std::string StateAdvice(SlotState s)
{
    switch (s) {
    case SlotState::Error: return Tr("Adapter prüfen, dann neu prüfen");
    case SlotState::Aborted: return Tr("Gerät wieder einlegen und neu prüfen");
    default: return {};
    }
}


std::string UnitText(int unit) { return Format(Tr("Einheit %d").c_str(), unit); }

std::string PortIdText(std::uint32_t portId) { return std::to_string(portId); }

CountTexts Counts(const Tally& t, std::optional<double> unitsPerHour)
{
    CountTexts c;
    c.passed = Format(Tr("Bestanden: %d").c_str(), t.passed);
    c.failed = Format(Tr("Fehler: %d").c_str(), t.failed);
    c.errors = Format(Tr("Störungen: %d").c_str(), t.errors);
    c.aborted = Format(Tr("Abgebrochen: %d").c_str(), t.aborted);
    // Errors and aborted units stay out of the station's yield: 9 passed, 2 failed and 1 error
    // give 9 of 11, 81.8 %.
    c.yield = Format(Tr("Ausbeute: %s").c_str(), YieldText(t.passed, t.failed).c_str());
    const std::string rate = unitsPerHour ? Format("%.0f", *unitsPerHour) : std::string("–");
    c.rate = Format(Tr("Einheiten/h: %s").c_str(), rate.c_str());
    return c;
}

std::string SlotFiguresText(const SlotView& v)
{
    const SlotFigures& f = v.figures;
    // Unlike the header's yield, a slot's counts errors against it: 9 passed, 2 failed and 1 error
    // give 9 of 12, 75 %.
    const std::string yield = YieldText(f.passed, f.failed + f.errors);
    if (f.units == 1) return Format(Tr("1 Einheit, Ausbeute %s").c_str(), yield.c_str());
    return Format(Tr("%lld Einheiten, Ausbeute %s").c_str(), static_cast<long long>(f.units), yield.c_str());
}

std::string CyclesText(const SlotView& v)
{
    // A limit without a count shows nothing either.
    if (!v.cycles) return {};
    if (v.cycleLimit)
        return Format(Tr("Zyklen: %lld / %lld").c_str(), static_cast<long long>(*v.cycles),
                      static_cast<long long>(*v.cycleLimit));
    return Format(Tr("Zyklen: %lld").c_str(), static_cast<long long>(*v.cycles));
}

std::string FixtureWarning(const SlotView& v)
{
    std::string s = v.suspect;
    if (v.due) s += (s.empty() ? "" : "; ") + Tr("Wartung fällig");
    return s;
}

// stepIndex counts from 1, so the steps done are one fewer: half-way through step 3 of 4 is (2 +
// 0.5) / 4 = 0.625. Before the first step the index is 0, and the max keeps the sum from going
// negative.
double SlotView::UnitProgress() const
{
    if (stepCount <= 0) return 0.0;
    return (std::max(0, stepIndex - 1) + std::clamp(progress, 0.0, 1.0)) / stepCount;
}

// A running unit is measured against nowMs, never below 0; a finished one keeps its fixed span,
// even after it was taken out, because UnitRemoved leaves both times alone.
std::optional<double> SlotView::ElapsedMs(double nowMs) const
{
    if (Running()) return std::max(0.0, nowMs - startedMs);
    if (endedMs >= 0) return endedMs - startedMs;
    return std::nullopt;
}

void StationView::AddSlot(const std::string& slot, std::uint32_t portId)
{
    // A name already there keeps its port ID and state, so a slot shown from the start gets no
    // second tile when its adapter arrives.
    if (Find(slot) != nullptr) return;
    SlotView v;
    v.slot = slot;
    v.portId = portId;
    // In port ID order; a later slot of the same ID after the earlier.
    const auto at = std::upper_bound(slots_.begin(), slots_.end(), portId,
                                     [](std::uint32_t id, const SlotView& s) { return id < s.portId; });
    slots_.insert(at, std::move(v));
}

const SlotView* StationView::Find(const std::string& slot) const
{
    for (const auto& s : slots_)
        if (s.slot == slot) return &s;
    return nullptr;
}

// Creates the slot on its first event; without a port ID it gets 0 and sorts to the front. The
// second search always finds it, since AddSlot has just put in a missing name.
SlotView& StationView::SlotFor(const StationEvent& e)
{
    if (Find(e.slot) == nullptr) AddSlot(e.slot, e.portId.value_or(0));
    return *std::find_if(slots_.begin(), slots_.end(), [&](const SlotView& s) { return s.slot == e.slot; });
}

const SlotView* StationView::Apply(const StationEvent& e)
{
    // Counted before the returns below, so events that change no slot reach the tally too.
    tally_.Add(e);
    if (e.slot.empty()) return nullptr;
    // Kinds that change no slot must stop here, before SlotFor: a notice can carry a slot name for
    // an adapter the recipe does not use, and would create a tile for it. A new kind that changes
    // a slot belongs in both switches.
    switch (e.kind) {
    case K::SlotAdded:
    case K::SlotRemoved:
    case K::UnitStarted:
    case K::StepStarted:
    case K::StepProgress:
    case K::StepFinished:
    case K::UnitFinished:
    case K::UnitRemoved:
    case K::SlotSuspect:
    case K::FixtureDue: break;
    default: return nullptr;
    }
    SlotView& s = SlotFor(e);
    switch (e.kind) {
    case K::SlotAdded:
        s.state = SlotState::Empty;
        s.adapterLost = false;
        s.activity.clear();
        s.reason.clear();
        // An event without a count leaves the last known one standing.
        if (e.cycles) s.cycles = e.cycles;
        if (e.cycleLimit) s.cycleLimit = e.cycleLimit;
        break;
    case K::SlotRemoved:
        s.state = SlotState::NoAdapter;
        // A reason comes with the loss only when it cut a unit short.
        s.adapterLost = e.result.has_value();
        s.reason = e.message;
        break;
    case K::UnitStarted:
        s.state = SlotState::Running;
        s.adapterLost = false;
        s.unit = e.unit;
        s.startedMs = e.ms;
        // Should the slot be lost before a finish arrives, ElapsedMs then gives none. An old end
        // of 5000 against a new start of 9000 would give -4000.
        s.endedMs = -1.0;
        s.step.clear();
        s.stepIndex = 0;
        s.stepCount = e.stepCount;
        s.progress = 0.0;
        s.activity = UnitText(e.unit);
        s.reason.clear();
        s.label = e.label;
        s.retest = e.retest;
        if (e.cycles) s.cycles = e.cycles;
        if (e.cycleLimit) s.cycleLimit = e.cycleLimit;
        break;
    case K::StepStarted:
    case K::StepProgress:
        s.step = e.step;
        s.stepIndex = e.stepIndex;
        s.stepCount = e.stepCount;
        s.progress = e.progress;
        // A progress event without text keeps the last word on the tile.
        if (!e.message.empty()) s.activity = e.message;
        break;
    case K::StepFinished:
        if (!e.message.empty()) s.activity = e.message;
        break;
    case K::UnitFinished:
        // A finish without a result is no verdict on the unit.
        s.state = e.result ? StateOf(*e.result) : SlotState::Error;
        // A finish that carries no unit number keeps the one from the start.
        s.unit = e.unit > 0 ? e.unit : s.unit;
        s.endedMs = e.ms;
        s.step = e.step;
        s.reason = e.step.empty() ? e.message : StepTitleOf(e.step) + ": " + e.message;
        ApplyFigures(s, e);
        break;
    case K::SlotSuspect: s.suspect = e.message; break;
    // The state stays untouched, because the station tells this right after a slot's arrival or a
    // unit's start. Nothing clears due again, so it lasts for the run.
    case K::FixtureDue:
        s.due = true;
        if (e.cycles) s.cycles = e.cycles;
        if (e.cycleLimit) s.cycleLimit = e.cycleLimit;
        break;
    case K::UnitRemoved:
        s.state = SlotState::Empty;
        s.step.clear();
        s.activity.clear();
        s.reason.clear();
        break;
    default: break;
    }
    return &s;
}

std::optional<double> StationView::UnitsPerHourAt(double nowMs) const
{
    // A nowMs older than the last event is raised to that event's time: 9000 with lastMs at 9400
    // counts as 9400.
    return UnitsPerHour(tally_.Finished(), tally_.firstUnitMs, std::max(nowMs, tally_.lastMs));
}

} // namespace vorlo::station
