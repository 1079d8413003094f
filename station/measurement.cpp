/*
 * Turns the spelling of a measurement source into a value and a statistic, computes it from status
 * records, judges the number against limits and renders the result as text and JSON. The same two
 * name tables drive the parser and the list of valid spellings, so the two cannot disagree. Data
 * goes from ParseMeasurementSource through MeasureSource to JudgeMeasurement; the text and JSON
 * functions format what a MeasuredValue already holds and judge nothing again.
 */
#include "station/measurement.h"

#include "common/text.h"
#include "common/translate.h"
#include "common/unit_figures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorlo::station {

namespace {

using V = MeasurementSource::Value;
using S = MeasurementSource::Statistic;

struct ValueName {
    V value;
    const char* name;
};

// The record's own names, as the service line shows them, and the two a
// test engineer derives: the switching window and T's distance from Tref.
constexpr ValueName kValues[] = {
    {V::T, "T"},           {V::Temp, "Temp"}, {V::TK, "TK"},     {V::Tref, "Tref"},
    {V::Ton, "Ton"},       {V::Toff, "Toff"}, {V::Ref0, "Ref0"}, {V::Ref1, "Ref1"},
    {V::Ref2, "Ref2"},     {V::Counter, "Counter"}, {V::Window, "Toff-Ton"}, {V::RestDistance, "T-Tref"},
};

struct StatisticName {
    S statistic;
    const char* name;
};

constexpr StatisticName kStatistics[] = {
    {S::Min, "min"}, {S::Max, "max"}, {S::Mean, "mean"}, {S::Span, "span"}, {S::Noise, "noise"},
};

double Plain(V v, const StatusRecord& r)
{
    switch (v) {
    case V::T: return r.t;
    case V::Temp: return r.temp;
    case V::TK: return r.tk;
    case V::Tref: return r.Tref();
    case V::Ton: return r.ton;
    case V::Toff: return r.toff;
    case V::Ref0: return r.references[0];
    case V::Ref1: return r.references[1];
    case V::Ref2: return r.references[2];
    case V::Counter: return static_cast<double>(r.counter);
    // The cast comes before the subtraction, so a Toff of 100 and a Ton of 120 give -20 whatever
    // integer type the fields have.
    case V::Window: return static_cast<double>(r.toff) - r.ton;
    case V::RestDistance: return static_cast<double>(r.t) - r.Tref();
    }
    return 0.0;
}

std::optional<V> ValueNamed(const std::string& text)
{
    for (const auto& v : kValues)
        if (EqualsIgnoringCase(text, v.name)) return v.value;
    return std::nullopt;
}

} // namespace

// Without a parenthesis the whole text must be a value name; with one, it is split into function
// and argument. Spaces are dropped around the whole, the function and the argument, so " noise( T
// ) " reads as noise(T).
std::optional<MeasurementSource> ParseMeasurementSource(const std::string& spelled)
{
    const std::string text(Trimmed(spelled));
    const auto open = text.find('(');
    if (open == std::string::npos) {
        const auto v = ValueNamed(text);
        if (!v) return std::nullopt;
        return MeasurementSource{*v, S::None};
    }
    if (text.empty() || text.back() != ')') return std::nullopt;
    const std::string function(Trimmed(std::string_view(text).substr(0, open)));
    // For "noise(T)" open is 5 and the size 8, so one character from index 6 is taken. The check
    // for the closing parenthesis above keeps the length from going below zero.
    const auto v = ValueNamed(std::string(Trimmed(std::string_view(text).substr(open + 1, text.size() - open - 2))));
    if (!v) return std::nullopt;
    for (const auto& s : kStatistics)
        if (EqualsIgnoringCase(function, s.name)) return MeasurementSource{*v, s.statistic};
    return std::nullopt;
}

// The 12 plain names come first, then each of the 5 statistics over each of the 12 values: 72
// spellings in all, which ParseMeasurementSource accepts.
std::vector<std::string> MeasurementSourceNames()
{
    std::vector<std::string> names;
    for (const auto& v : kValues) names.emplace_back(v.name);
    for (const auto& s : kStatistics)
        for (const auto& v : kValues) names.push_back(std::string(s.name) + "(" + v.name + ")");
    return names;
}

double MeasureSource(const MeasurementSource& source, const std::vector<StatusRecord>& records)
{
    // Without records minmax_element would return end iterators and the mean would divide by zero,
    // so the function ends here with 0.
    if (records.empty()) return 0.0;
    if (source.statistic == S::None) return Plain(source.value, records.front());
    std::vector<double> values;
    for (const auto& r : records) values.push_back(Plain(source.value, r));
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    double sum = 0.0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    switch (source.statistic) {
    case S::None: break;
    case S::Min: return *lo;
    case S::Max: return *hi;
    case S::Mean: return mean;
    case S::Span: return *hi - *lo;
    case S::Noise: {
        // The sample standard deviation: none of one sample.
        if (values.size() < 2) return 0.0;
        double squares = 0.0;
        for (double v : values) squares += (v - mean) * (v - mean);
        // Divides by n - 1: the values 10, 12 and 14 have the mean 12 and squares that add up to
        // 8, so the result is sqrt(8 / 2) = 2.
        return std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    }
    return values.front();
}

const char* MeasurementOutcomeName(MeasurementOutcome outcome)
{
    switch (outcome) {
    case MeasurementOutcome::Pass: return "pass";
    case MeasurementOutcome::Marginal: return "marginal";
    case MeasurementOutcome::Fail: return "fail";
    }
    return "fail";
}

// The limits come first, so a value beyond both a limit and its marginal bound is Fail and not
// Marginal. With low 14500 and marginalLow 14700, 14499 fails, 14500 and 14699 are marginal and
// 14700 passes. A limit or bound that is not set checks nothing.
MeasurementOutcome JudgeMeasurement(const MeasurementDefinition& definition, double value)
{
    // NaN compares false with everything and would slip through the comparisons below as Pass.
    if (!std::isfinite(value)) return MeasurementOutcome::Fail;
    if ((definition.low && value < *definition.low) || (definition.high && value > *definition.high)) return MeasurementOutcome::Fail;
    if ((definition.marginalLow && value < *definition.marginalLow) || (definition.marginalHigh && value > *definition.marginalHigh))
        return MeasurementOutcome::Marginal;
    return MeasurementOutcome::Pass;
}

std::string MeasurementLimitsText(const MeasurementDefinition& definition)
{
    if (definition.low && definition.high)
        return Format(Tr("erlaubt %s bis %s").c_str(), MeasuredValueText(*definition.low).c_str(), MeasuredValueText(*definition.high).c_str());
    if (definition.low) return Format(Tr("erlaubt ab %s").c_str(), MeasuredValueText(*definition.low).c_str());
    if (definition.high) return Format(Tr("erlaubt bis %s").c_str(), MeasuredValueText(*definition.high).c_str());
    return {};
}

std::string MeasurementFailureText(const MeasuredValue& m)
{
    std::string value = MeasuredValueText(m.value);
    if (!m.definition.unit.empty()) value += " " + m.definition.unit;
    return m.definition.name + " = " + value + ", " + MeasurementLimitsText(m.definition);
}

// ordered_json keeps the keys in the order they are assigned here; the plain json type would sort
// them by name.
nlohmann::ordered_json MeasurementJson(const MeasuredValue& m)
{
    const auto orNull = [](const std::optional<double>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
    };
    const MeasurementDefinition& s = m.definition;
    nlohmann::ordered_json j;
    j["name"] = s.name;
    j["source"] = s.source;
    // JSON has no NaN or infinity, so such a value becomes null; JudgeMeasurement gives it the
    // outcome fail.
    j["value"] = std::isfinite(m.value) ? nlohmann::ordered_json(m.value) : nlohmann::ordered_json();
    j["low"] = orNull(s.low);
    j["high"] = orNull(s.high);
    j["marginalLow"] = orNull(s.marginalLow);
    j["marginalHigh"] = orNull(s.marginalHigh);
    j["unit"] = s.unit;
    j["outcome"] = MeasurementOutcomeName(m.outcome);
    return j;
}

nlohmann::ordered_json MeasurementsJson(const std::vector<MeasuredValue>& measured)
{
    // An explicit array, so that no measurements give [] and not null.
    auto list = nlohmann::ordered_json::array();
    for (const auto& m : measured) list.push_back(MeasurementJson(m));
    return list;
}

} // namespace vorlo::station
