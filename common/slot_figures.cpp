/*
 * Keeps the tally of one fixture's units and judges from it whether the fixture is suspect. Add
 * feeds the counters and the streak of like failures, and Suspect reads both without changing
 * them.
 */
#include "common/slot_figures.h"

#include "common/unit_figures.h"

namespace vorlo {

void SlotFigures::Add(const std::string& result, const std::string& code)
{
    if (result == "aborted") {
        ++aborted;
        return;
    }
    ++units;
    if (result == "pass") {
        ++passed;
        run = 0;
        runCode.clear();
        return;
    }
    // Whatever is not "aborted", "pass" or "fail" counts as an error.
    if (result == "fail") ++failed;
    else ++errors;
    // Codes A, A, B leave run at 1 with B; an abort in between does not break a streak.
    if (run > 0 && code == runCode) {
        ++run;
    } else {
        run = 1;
        runCode = code;
    }
    lastFailures.push_back(code);
    while (lastFailures.size() > kLastFailures) lastFailures.pop_front();
}

std::optional<std::int64_t> SlotFigures::YieldTenths() const
{
    // A silent unit in a fixture is the fixture's count too: the yield of a
    // slot holds every unit it tested.
    return vorlo::YieldTenths(passed, failed + errors);
}

std::optional<SuspectReason> Suspect(const SlotFigures& slot, std::optional<std::int64_t> stationYieldTenths)
{
    if (slot.run >= kSuspectRun) {
        SuspectReason r;
        r.kind = SuspectReason::Kind::Run;
        r.run = slot.run;
        r.code = slot.runCode;
        return r;
    }
    const auto own = slot.YieldTenths();
    // Exactly half is not enough: 400 against 800 stays unflagged, 400 against 801 does not.
    if (slot.units >= kSuspectUnits && own && stationYieldTenths && *own * 2 < *stationYieldTenths) {
        SuspectReason r;
        r.kind = SuspectReason::Kind::Yield;
        r.slotYieldTenths = *own;
        r.stationYieldTenths = *stationYieldTenths;
        return r;
    }
    return std::nullopt;
}

} // namespace vorlo
