#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlo {

// The figures of a run of units, worked out alike wherever they are shown:
// on the station's boards, in its summary and in the history's summary.

// Tenths of a percent of the units with a verdict (passed and failed) that
// passed, rounded half up. A station's error or a unit taken out says
// nothing about the unit, so neither counts; none before any verdict.
std::optional<std::int64_t> YieldTenths(std::int64_t passed, std::int64_t failed);
// "81,8 %" as the catalogue writes it, "–" before any verdict.
std::string YieldText(std::int64_t passed, std::int64_t failed);

// Units finished per hour between fromMs (the first unit's start) and toMs;
// none before a unit finished or while no time has passed.
std::optional<double> UnitsPerHour(std::int64_t finished, double fromMs, double toMs);
// "180" units per hour, "–" while there is no figure.
std::string UnitsPerHourText(std::int64_t finished, double fromMs, double toMs);

} // namespace vorlo
