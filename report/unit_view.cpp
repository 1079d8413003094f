/*
 * Turns a record's JSON details into a UnitView. The small readers treat a missing key and a value
 * of the wrong type alike, so damaged details give a view with empty fields instead of an error.
 * Only a record of another operation gives no view.
 */
#include "report/unit_view.h"

#include "history/unit_summary.h"

#include <nlohmann/json.hpp>

namespace vorlo::report {

namespace {

std::string Text(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> Number(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    // Integers and fractions both pass, but a quoted "3.3" is a string and gives nullopt.
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// As the station records it, and the history's summary reads it.
bool Retest(const nlohmann::json& details)
{
    const auto it = details.find("retest");
    // Only a JSON true counts; 1 or "true" reads as no retest.
    return it != details.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

std::optional<UnitView> ReadUnit(const history::Record& r)
{
    if (r.operation != history::kStationUnitOperation) return std::nullopt;
    UnitView u;
    // Not owned: the view must not outlive r.
    u.record = &r;
    // With exceptions off, broken text gives a discarded value. That is no object, so it becomes
    // an empty one and the lookups below find nothing.
    auto details = nlohmann::json::parse(r.details, nullptr, false);
    if (!details.is_object()) details = nlohmann::json::object();
    u.recipe = Text(details, "recipe");
    u.recipeSha256 = Text(details, "recipeSha256");
    u.lot = Text(details, "lot");
    u.slot = Text(details, "slot");
    u.label = Text(details, "label");
    // Without a number unitNumber stays empty, which keeps it apart from a unit counted 0.
    if (const auto n = Number(details, "unit")) u.unitNumber = static_cast<std::int64_t>(*n);
    u.step = Text(details, "step");
    u.retest = Retest(details);
    const std::string result = Text(details, "result");
    // Kept even when the word is unknown: "skipped" with ok false gives Error here and still shows
    // "skipped".
    u.resultText = result;
    if (result == "pass") u.result = LotReport::Result::Pass;
    else if (result == "fail") u.result = LotReport::Result::Fail;
    else if (result == "aborted") u.result = LotReport::Result::Aborted;
    else if (result == "error") u.result = LotReport::Result::Error;
    else u.result = r.ok ? LotReport::Result::Pass : LotReport::Result::Error;
    if (u.result == LotReport::Result::Pass) u.step.clear();

    if (const auto steps = details.find("steps"); steps != details.end() && steps->is_array()) {
        for (const auto& s : *steps) {
            if (!s.is_object()) continue;
            // A step without a name is kept and a missing time becomes 0, whereas a measurement
            // without a name is dropped below.
            u.steps.push_back({Text(s, "name"), Text(s, "result"),
                               static_cast<std::int64_t>(Number(s, "ms").value_or(0))});
        }
    }
    if (const auto list = details.find("measurements"); list != details.end() && list->is_array()) {
        for (const auto& m : *list) {
            if (!m.is_object()) continue;
            UnitView::Measurement v;
            v.name = Text(m, "name");
            if (v.name.empty()) continue;
            v.source = Text(m, "source");
            // A missing value or limit stays empty and is not turned into 0.
            v.value = Number(m, "value");
            v.low = Number(m, "low");
            v.high = Number(m, "high");
            v.marginalLow = Number(m, "marginalLow");
            v.marginalHigh = Number(m, "marginalHigh");
            v.unit = Text(m, "unit");
            v.outcome = Text(m, "outcome");
            u.measurements.push_back(std::move(v));
        }
    }
    return u;
}

} // namespace vorlo::report
