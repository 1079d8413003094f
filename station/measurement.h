#pragma once

#include "protocol/status_record.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {

// What a measurement takes from the unit: a value of the status record, one
// derived from it, or a statistic of one over several read-alls at rest.
struct MeasurementSource {
    enum class Value { T, Temp, TK, Tref, Ton, Toff, Ref0, Ref1, Ref2, Counter, Window, RestDistance };
    enum class Statistic { None, Min, Max, Mean, Span, Noise };
    Value value = Value::T;
    Statistic statistic = Statistic::None;
};

// "T", "Toff-Ton", "noise(T)", ... as a recipe spells them; none for a
// source there is not.
std::optional<MeasurementSource> ParseMeasurementSource(const std::string& text);
// Every source a recipe may name, for the closest suggestion and the docs.
std::vector<std::string> MeasurementSourceNames();
// The value over the records (at least one; statistics over all of them, a
// plain value from the first).
double MeasureSource(const MeasurementSource& source, const std::vector<StatusRecord>& records);

// One measurement of a recipe.
struct MeasurementDefinition {
    std::string name;
    std::string source; // as the recipe spells it
    MeasurementSource parsed;
    std::optional<double> low; // inclusive
    std::optional<double> high;
    // Inside the limits: a value between a limit and its marginal bound
    // passes, marked marginal.
    std::optional<double> marginalLow;
    std::optional<double> marginalHigh;
    std::string unit; // "digits", "%", "ms"
    int samples = 1;  // read-alls a statistic is taken over
};

constexpr int kMaxMeasurementSamples = 100;

enum class MeasurementOutcome { Pass, Marginal, Fail };
// "pass", "marginal", "fail".
const char* MeasurementOutcomeName(MeasurementOutcome outcome);

struct MeasuredValue {
    MeasurementDefinition definition;
    double value = 0.0;
    MeasurementOutcome outcome = MeasurementOutcome::Pass;
};

MeasurementOutcome JudgeMeasurement(const MeasurementDefinition& definition, double value);

// "erlaubt 14500 bis 15900", "erlaubt ab 14500", "erlaubt bis 15900".
std::string MeasurementLimitsText(const MeasurementDefinition& definition);
// "Ref1 = 16230 digits, erlaubt 14500 bis 15900".
std::string MeasurementFailureText(const MeasuredValue& measured);

// {"name", "source", "value", "low", "high", "marginalLow", "marginalHigh",
// "unit", "outcome"}, null for a limit there is not: what the record and the
// stream carry.
nlohmann::ordered_json MeasurementJson(const MeasuredValue& measured);
nlohmann::ordered_json MeasurementsJson(const std::vector<MeasuredValue>& measured);

} // namespace vorlo::station
