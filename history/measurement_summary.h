#pragma once

#include "history/measurement_table.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vorlo::history {

// The measurements' table of `vorlo history --summary`: per measurement n,
// min, mean, sd, max, Cpk, Cp, marginal and failed counts and its unit. No
// lines without measurements.
std::vector<std::string> MeasurementSummaryLines(const std::vector<MeasurementStats>& stats);
// [{"name", "unit", "n", "min", "mean", "sd", "max", "low", "high",
// "marginalLow", "marginalHigh", "cp", "cpk", "marginal", "failed"}]; null
// for what there is not.
nlohmann::ordered_json MeasurementSummaryJson(const std::vector<MeasurementStats>& stats);


} // namespace vorlo::history
