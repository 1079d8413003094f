#pragma once

#include "station/station_event.h"

#include <optional>

namespace vorlo::station {

// The counts a board shows, kept from the events.
struct Tally {
    int passed = 0;
    int failed = 0;
    int errors = 0;
    int aborted = 0;
    double firstUnitMs = -1.0; // when the first unit started
    double lastMs = 0.0;

    void Add(const StationEvent& event);
    int Finished() const { return passed + failed + errors + aborted; }
    // Passed of the units with a verdict (passed and failed): a station's
    // error or a unit taken out says nothing about the unit. Empty before
    // any verdict.
    std::optional<double> YieldPercent() const;
    // Finished units per hour since the first started; empty before an hour's
    // worth can be told (no unit finished).
    std::optional<double> UnitsPerHour() const;
};

} // namespace vorlo::station
