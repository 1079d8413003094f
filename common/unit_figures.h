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

// A measured value as the user's language writes it: a whole number as
// such, any other with two decimals after the language's decimal mark
// ("14992,05" in German, "14992.05" in English).
std::string MeasuredValueText(double value);
// A figure with places decimals after the language's decimal mark ("1,19").
std::string DecimalText(double value, int places);

} // namespace vorlo
