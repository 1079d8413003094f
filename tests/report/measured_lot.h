#pragma once

#include "history/record.h"

#include <vector>

namespace vorlo::report::testing {

// A measured lot as a test station records it: units on four slots, each
// with two measurements against their limits and marginal bands, drawn from
// a seeded generator; a unit with a value outside its limits fails at the
// output test. Half a day long, so the yield curve is drawn by the hour.
std::vector<history::Record> MeasuredLot(const std::string& lot, const std::string& station, int units,
                                         std::int64_t startMs, unsigned seed);

} // namespace vorlo::report::testing
