/*
 * Folds station events into running counts, from which the yield and the hourly rate are worked
 * out on request.
 */
#include "station/tally.h"

#include "common/unit_figures.h"

namespace vorlo::station {

void Tally::Add(const StationEvent& event)
{
    // Taken from every event, before the early return, so the rate's time span grows even when no
    // unit finishes.
    lastMs = event.ms;
    if (event.kind == StationEvent::Kind::UnitStarted && firstUnitMs < 0) firstUnitMs = event.ms;
    if (event.kind != StationEvent::Kind::UnitFinished || !event.result) return;
    switch (*event.result) {
    case UnitResult::Pass: ++passed; break;
    case UnitResult::Fail: ++failed; break;
    case UnitResult::Error: ++errors; break;
    case UnitResult::Aborted: ++aborted; break;
    }
}

std::optional<std::int64_t> Tally::YieldTenths() const { return vorlo::YieldTenths(passed, failed); }

std::optional<double> Tally::UnitsPerHour() const { return vorlo::UnitsPerHour(Finished(), firstUnitMs, lastMs); }

} // namespace vorlo::station
