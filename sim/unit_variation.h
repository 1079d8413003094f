#pragma once

#include "sim/scenario.h"

#include <nlohmann/json.hpp>

#include <string>

// Units that differ as real parts do, and fixtures that let them down: what a
// station's scenario needs beyond one device at a time. Read by the scenario
// loader with its strict checks.
namespace vorlo::sim {

// A device's "spread": {"seed", "references": {"mean": [3], "spread"},
// "noise": {"mean", "spread"}}. The references (and the untouched levels the
// unit was taught at) and the noise level are drawn from normal
// distributions, seeded, so the scenario replays the same units.
void ApplySpread(const nlohmann::json& spread, const std::string& path, DeviceSetup& device);

// A device's "drift": {"references": [3], "levels": [3], "noise"}: digits
// added after the spread, to move one unit out of a limit.
void ApplyDrift(const nlohmann::json& drift, const std::string& path, DeviceSetup& device);

// An adapter's "series": {"count", "firstAtMs", "everyMs", "stayMs",
// "device", "drifts": [{"unit", ...drift}]}: count units put in one after
// the other, each the device with its own draw (the spread's seed plus the
// unit's number), as the entries of "units".
nlohmann::json SeriesUnits(const nlohmann::json& series, const std::string& path);

// An adapter's "contactFailure": {"probability", "seed"}: each of its units
// is, by a seeded draw, one the fixture's contacts let down: it answers the
// identify but no read-all.
void ApplyContactFailure(const nlohmann::json& failure, const std::string& path, std::vector<UnitSetup>& units);

} // namespace vorlo::sim
