#pragma once

#include "station/station_event.h"

#include <cstdint>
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
    // Tenths of a percent of the units with a verdict that passed (see
    // common/unit_figures.h); empty before any verdict.
    std::optional<std::int64_t> YieldTenths() const;
    // Finished units per hour from the first unit's start to the last event;
    // empty before a unit finished.
    std::optional<double> UnitsPerHour() const;
};

} // namespace vorlo::station
