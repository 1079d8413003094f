/*
 * Counts a station's unit records and turns the counts into yields, a failure list and a table per
 * slot. Add takes the records one at a time, raises the counters and keeps each record as a Test.
 * Failures, FirstPassAndFinal and Slots are worked out from what Add kept and change nothing, so
 * they can be asked between two calls of Add. The latter two depend on the order of testing and
 * sort the tests by time and ID themselves, so records may be added in any order. The functions at
 * the end render a summary or its slots as terminal lines or as JSON.
 */
#include "history/unit_summary.h"

#include "common/translate.h"
#include "common/unit_figures.h"
#include "history/record_text.h"
#include "history/unit_details.h"

#include <algorithm>
#include <map>
#include <iterator>

namespace vorlo::history {

// Add compares each record's operation with this text, so a record written under another name is
// not counted.
const char* const kStationUnitOperation = "station-unit";

namespace {

// Fills up with spaces on the right and never cuts: text already as wide as the column comes back
// unchanged.
std::string Padded(const std::string& text, std::size_t width)
{
    // Columns on the screen, not bytes: an umlaut takes two bytes in UTF-8, so size() would pad
    // such a label too little.
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

nlohmann::ordered_json Tenths(std::optional<std::int64_t> tenths)
{
    // 985 tenths become 98.5; no value becomes JSON null, so a reader can tell "no verdict yet"
    // from a yield of 0.
    return tenths ? nlohmann::ordered_json(static_cast<double>(*tenths) / 10.0) : nlohmann::ordered_json();
}

// First-pass and final yield beside the yield of all tests.
void AddFirstPass(nlohmann::ordered_json& j, const UnitSummary& s)
{
    const auto y = s.FirstPassAndFinal();
    j["retests"] = s.retests;
    // YieldTenths takes passed and not passed, so the rest of the units goes in as the second
    // figure.
    j["firstPassYield"] = Tenths(vorlo::YieldTenths(y.firstPassed, y.units - y.firstPassed));
    j["finalYield"] = Tenths(vorlo::YieldTenths(y.finalPassed, y.units - y.finalPassed));
}

} // namespace

// Each counted record raises units and exactly one of passed, failed, errors and aborted, so these
// four add up to units. A retest is a record of its own and counts here again; only
// FirstPassAndFinal ties it to its unit.
void UnitSummary::Add(const Record& r)
{
    if (r.operation != kStationUnitOperation) return;
    const UnitDetails details = ReadUnitDetails(r.details);
    const std::string& result = details.result;
    // Comes before the verdict is sorted out because passed units return early, and the yields and
    // slots need their tests too.
    AddTest(r, details, result);
    ++units;
    if (result == "pass") {
        ++passed;
        return;
    }
    if (result == "fail") ++failed;
    else if (result == "aborted") ++aborted;
    else if (result == "error") ++errors;
    // A record without a result this tool can read leaves the unit's
    // verdict open: it must not move the yield either way.
    else if (r.ok) {
        ++passed;
        return;
    } else {
        ++errors;
    }
    const std::string& step = details.step;
    // One entry per pair of step and code: the same code at two steps gives two entries. Aborted
    // units and errors are listed here as well, not only those with the result "fail".
    const auto it = std::find_if(failures_.begin(), failures_.end(),
                                 [&](const Failure& f) { return f.step == step && f.code == r.errorCode; });
    if (it != failures_.end()) ++it->count;
    else failures_.push_back({step, r.errorCode, 1});
}

std::vector<UnitSummary::Failure> UnitSummary::Failures() const
{
    // Sorts a copy, so failures_ keeps the order in which the failures first came up.
    auto sorted = failures_;
    // A unit that ended before any step ranks ahead of the real steps, provided stepOrder gives
    // none of them a negative place. Without stepOrder all named steps rank 0 and the comparison
    // goes on to their names.
    const auto rank = [this](const std::string& step) {
        if (step.empty()) return -1;
        return stepOrder ? stepOrder(step) : 0;
    };
    // Add keeps each pair of step and code once, so the last two comparisons leave no ties and the
    // order does not depend on the sort being stable. With counts 5, 2 and 2 the 5 comes first and
    // the two others go by their step's rank.
    std::sort(sorted.begin(), sorted.end(), [&](const Failure& a, const Failure& b) {
        if (a.count != b.count) return a.count > b.count;
        const int ra = rank(a.step);
        const int rb = rank(b.step);
        if (ra != rb) return ra < rb;
        if (a.step != b.step) return a.step < b.step;
        return a.code < b.code;
    });
    return sorted;
}

void UnitSummary::AddTest(const Record& r, const UnitDetails& details, const std::string& result)
{
    Test t;
    t.timeMs = r.timeMs;
    t.id = r.id;
    t.result = !result.empty() ? result : (r.ok ? "pass" : "error");
    t.code = r.errorCode;
    t.station = r.station;
    // Records without a port ID share port 0, so Slots puts those of one station into one slot.
    t.portId = r.portId.value_or(0);
    t.slot = details.slot;
    t.label = details.label;
    t.retest = details.retest;
    retests += t.retest ? 1 : 0;
    tests_.push_back(std::move(t));
}

namespace {

// Errors and aborted tests say nothing about the unit itself, so they count neither as a first nor
// as a final test.
bool Verdict(const std::string& result) { return result == "pass" || result == "fail"; }

} // namespace

// Labelled units are followed by their label, the others only by number. For example, label A
// failing and then passing is one unit, not passed first but passed finally. Three unlabelled
// first tests with two passes and one passed retest add three units, two passed first and three
// finally: 4 units, 2 first, 4 final in all.
UnitSummary::Yields UnitSummary::FirstPassAndFinal() const
{
    // In the order they were tested.
    std::vector<const Test*> order;
    // Pointers into tests_ spare copying the strings; they hold because nothing is added while
    // this runs.
    for (const auto& t : tests_) order.push_back(&t);
    std::stable_sort(order.begin(), order.end(), [](const Test* a, const Test* b) {
        return a->timeMs != b->timeMs ? a->timeMs < b->timeMs : a->id < b->id;
    });
    Yields y;
    struct Labelled {
        bool first = false;
        bool last = false;
    };
    std::map<std::string, Labelled> labels;
    std::int64_t retestsPassed = 0, plain = 0, plainPassed = 0;
    for (const Test* t : order) {
        if (!Verdict(t->result)) continue;
        const bool pass = t->result == "pass";
        if (!t->label.empty()) {
            // With a label the retest flag is not asked: the first verdict in time is the first
            // pass, whatever the record says.
            const auto [it, first] = labels.try_emplace(t->label);
            if (first) it->second.first = pass;
            // Overwritten by each later verdict, so a unit that passed and then failed its last
            // test does not count as finally passed.
            it->second.last = pass;
        } else if (t->retest) {
            // Not counted in plain, since the unit is already there from its first test.
            retestsPassed += pass;
        } else {
            ++plain;
            plainPassed += pass;
        }
    }
    y.units = plain + static_cast<std::int64_t>(labels.size());
    // The min in the next step keeps the final yield at 100 % or less when a unit was retested and
    // passed more than once: 3 units, 2 passed and 2 passed retests give 3, not 4.
    y.firstPassed = plainPassed;
    // Each unlabelled retest that passed was one of the units that failed.
    y.finalPassed = std::min(plain, plainPassed + retestsPassed);
    for (const auto& [label, l] : labels) {
        y.firstPassed += l.first;
        y.finalPassed += l.last;
    }
    return y;
}

// Replays the tests in time order, because a flag depends on the figures as they stood after each
// unit, not on those at the end of the lot.
std::vector<UnitSummary::Slot> UnitSummary::Slots(const std::vector<FixtureCount>& fixtures) const
{
    std::vector<const Test*> order;
    for (const auto& t : tests_) order.push_back(&t);
    std::stable_sort(order.begin(), order.end(), [](const Test* a, const Test* b) {
        return a->timeMs != b->timeMs ? a->timeMs < b->timeMs : a->id < b->id;
    });
    // The map's key gives the promised order, by station and then by port ID.
    std::map<std::pair<std::string, std::uint32_t>, Slot> slots;
    SlotFigures all;
    // The station's rule as it ran: each unit's end judged in turn.
    for (const Test* t : order) {
        Slot& s = slots[{t->station, t->portId}];
        s.station = t->station;
        s.portId = t->portId;
        // The latest name wins, and a record without one does not erase it.
        if (!t->slot.empty()) s.slot = t->slot;
        s.figures.Add(t->result, t->code);
        all.Add(t->result, t->code);
        // The slot is held against the yield of all slots so far, this unit included, so both
        // figures must be added first. Once set, the flag stays, even if the slot's later units
        // pass.
        if (!s.flagged && Suspect(s.figures, all.YieldTenths())) s.flagged = true;
    }
    std::vector<Slot> out;
    for (auto& [key, s] : slots) {
        // A slot without a matching fixture count keeps no cycles, shown as a dash or null.
        for (const auto& f : fixtures)
            if (f.station == s.station && f.portId == s.portId) s.cycles = f.cycles;
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::int64_t> UnitSummary::YieldTenths() const { return vorlo::YieldTenths(passed, failed); }

std::vector<std::string> UnitSummaryLines(const UnitSummary& s, const std::string& lot)
{
    const std::string yieldText = YieldText(s.passed, s.failed);
    std::vector<std::pair<std::string, std::string>> rows;
    if (!lot.empty()) rows.emplace_back(Tr("Los"), lot);
    rows.emplace_back(Tr("Einheiten"), std::to_string(s.units));
    rows.emplace_back(Tr("Bestanden"), std::to_string(s.passed));
    rows.emplace_back(Tr("Fehler"), std::to_string(s.failed));
    rows.emplace_back(Tr("Störungen"), std::to_string(s.errors));
    rows.emplace_back(Tr("Abgebrochen"), std::to_string(s.aborted));
    rows.emplace_back(Tr("Ausbeute"), yieldText);
    const auto y = s.FirstPassAndFinal();
    rows.emplace_back(Tr("Nachprüfungen"), std::to_string(s.retests));
    rows.emplace_back(Tr("Erstausbeute"), YieldText(y.firstPassed, y.units - y.firstPassed));
    rows.emplace_back(Tr("Endausbeute"), YieldText(y.finalPassed, y.units - y.finalPassed));
    std::size_t labelWidth = 0;
    // The one more is for the colon, which is added to the label before it is padded.
    for (const auto& [label, value] : rows) labelWidth = std::max(labelWidth, DisplayWidth(label) + 1);
    std::vector<std::string> lines;
    for (const auto& [label, value] : rows) lines.push_back(Padded(label + ":", labelWidth) + "  " + value);

    const auto failures = s.Failures();
    lines.push_back(Tr("Ausfälle nach Schritt und Code") + (failures.empty() ? ": –" : ":"));
    std::size_t countWidth = 0;
    // At least 1, the width of the "-" that stands for an empty step.
    std::size_t stepWidth = 1;
    for (const auto& f : failures) {
        countWidth = std::max(countWidth, std::to_string(f.count).size());
        stepWidth = std::max(stepWidth, DisplayWidth(f.step));
    }
    for (const auto& f : failures) {
        const std::string count = std::to_string(f.count);
        // Counts are set flush right: beside a 12, a 3 gets one more space in front. They are
        // plain digits, so size() is their width.
        lines.push_back("  " + std::string(countWidth - count.size(), ' ') + count + "  " +
                        Padded(f.step.empty() ? "-" : f.step, stepWidth) + "  " + (f.code.empty() ? "-" : f.code));
    }
    return lines;
}

nlohmann::ordered_json UnitSummaryJson(const UnitSummary& s, const std::string& lot)
{
    nlohmann::ordered_json j;
    // An ordered_json writes its keys in the order they are set here, so moving a line changes the
    // output.
    j["lot"] = lot.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(lot);
    j["units"] = s.units;
    j["passed"] = s.passed;
    j["failed"] = s.failed;
    j["errors"] = s.errors;
    j["aborted"] = s.aborted;
    const auto yield = s.YieldTenths();
    j["yield"] = yield ? nlohmann::ordered_json(static_cast<double>(*yield) / 10.0) : nlohmann::ordered_json();
    auto failures = nlohmann::ordered_json::array();
    // An empty step or code stays an empty string here; only the terminal lines show "-".
    for (const auto& f : s.Failures()) failures.push_back({{"step", f.step}, {"code", f.code}, {"count", f.count}});
    j["failures"] = failures;
    AddFirstPass(j, s);
    return j;
}

std::vector<std::string> SlotTableLines(const std::vector<UnitSummary::Slot>& slots)
{
    // The heading is a row like the others, so it takes part in the column widths. widths has one
    // entry per heading, so each row below needs as many cells as this one.
    std::vector<std::vector<std::string>> rows = {{Tr("Platz"), Tr("Port-ID"), Tr("Einheiten"), Tr("Bestanden"),
                                                   Tr("Fehler"), Tr("Ausbeute"), Tr("Zyklen"), Tr("Auffällig")}};
    for (const auto& s : slots) {
        const SlotFigures& f = s.figures;
        // Failed units and errors share one column and both lower the yield: 8 passed, 1 failed
        // and 1 error are worked out as 8 against 2.
        rows.push_back({s.slot.empty() ? std::to_string(s.portId) : s.slot, std::to_string(s.portId),
                        std::to_string(f.units), std::to_string(f.passed), std::to_string(f.failed + f.errors),
                        YieldText(f.passed, f.failed + f.errors), s.cycles ? std::to_string(*s.cycles) : "–",
                        s.flagged ? Tr("auffällig") : std::string("–")});
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& r : rows)
        for (std::size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(r[i]));
    std::vector<std::string> lines;
    for (const auto& r : rows) {
        std::string line;
        // Two spaces part the columns; the last cell is not padded, so lines do not end in blanks.
        for (std::size_t i = 0; i < r.size(); ++i) line += i + 1 < r.size() ? Padded(r[i], widths[i] + 2) : r[i];
        lines.push_back(line);
    }
    return lines;
}

nlohmann::ordered_json SlotTableJson(const std::vector<UnitSummary::Slot>& slots)
{
    auto list = nlohmann::ordered_json::array();
    for (const auto& s : slots) {
        const SlotFigures& f = s.figures;
        const auto y = f.YieldTenths();
        // Unlike the terminal table, failed and errors are kept apart here and the slot name stays
        // empty when there is none.
        list.push_back({{"station", s.station},
                        {"portId", s.portId},
                        {"slot", s.slot},
                        {"units", f.units},
                        {"passed", f.passed},
                        {"failed", f.failed},
                        {"errors", f.errors},
                        {"yield", y ? nlohmann::ordered_json(static_cast<double>(*y) / 10.0) : nullptr},
                        {"cycles", s.cycles ? nlohmann::ordered_json(*s.cycles) : nullptr},
                        {"flagged", s.flagged}});
    }
    return list;
}

} // namespace vorlo::history
