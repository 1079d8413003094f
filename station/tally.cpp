#include "station/tally.h"

namespace vorlo::station {

void Tally::Add(const StationEvent& event)
{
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

std::optional<double> Tally::YieldPercent() const
{
    if (passed + failed == 0) return std::nullopt;
    return 100.0 * passed / (passed + failed);
}

std::optional<double> Tally::UnitsPerHour() const
{
    if (Finished() == 0 || firstUnitMs < 0 || lastMs <= firstUnitMs) return std::nullopt;
    return Finished() * 3600000.0 / (lastMs - firstUnitMs);
}

} // namespace vorlo::station
