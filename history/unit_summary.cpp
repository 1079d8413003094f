#include "history/unit_summary.h"

#include "common/translate.h"
#include "common/unit_figures.h"
#include "history/record_text.h"

#include <algorithm>
#include <iterator>

namespace vorlo::history {

const char* const kStationUnitOperation = "station-unit";

namespace {

// The order a station runs its steps in; a step this tool does not know
// comes after them.
int StepRank(const std::string& step)
{
    static const char* const kSteps[] = {"connect", "firmware", "settings", "calibration", "output-test", "final-read", "measure"};
    if (step.empty()) return -1;
    for (std::size_t i = 0; i < std::size(kSteps); ++i)
        if (step == kSteps[i]) return static_cast<int>(i);
    return static_cast<int>(std::size(kSteps));
}

std::string Text(const nlohmann::json& details, const char* key)
{
    if (!details.is_object()) return {};
    const auto it = details.find(key);
    return it != details.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Padded(const std::string& text, std::size_t width)
{
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

} // namespace

void UnitSummary::Add(const Record& r)
{
    if (r.operation != kStationUnitOperation) return;
    const auto details = nlohmann::json::parse(r.details, nullptr, false);
    const std::string result = Text(details, "result");
    ++units;
    if (result == "pass") {
        ++passed;
        return;
    }
    if (result == "fail") ++failed;
    else if (result == "aborted") ++aborted;
    else if (result == "error") ++errors;
    // A record without a result this tool can read leaves the unit's
    // verdict open: it must not move the yield either way.
    else if (r.ok) {
        ++passed;
        return;
    } else {
        ++errors;
    }
    const std::string step = Text(details, "step");
    const auto it = std::find_if(failures_.begin(), failures_.end(),
                                 [&](const Failure& f) { return f.step == step && f.code == r.errorCode; });
    if (it != failures_.end()) ++it->count;
    else failures_.push_back({step, r.errorCode, 1});
}

std::vector<UnitSummary::Failure> UnitSummary::Failures() const
{
    auto sorted = failures_;
    std::sort(sorted.begin(), sorted.end(), [](const Failure& a, const Failure& b) {
        if (a.count != b.count) return a.count > b.count;
        const int ra = StepRank(a.step);
        const int rb = StepRank(b.step);
        if (ra != rb) return ra < rb;
        if (a.step != b.step) return a.step < b.step;
        return a.code < b.code;
    });
    return sorted;
}

std::optional<std::int64_t> UnitSummary::YieldTenths() const { return vorlo::YieldTenths(passed, failed); }

std::vector<std::string> UnitSummaryLines(const UnitSummary& s, const std::string& lot)
{
    const std::string yieldText = YieldText(s.passed, s.failed);
    std::vector<std::pair<std::string, std::string>> rows;
    if (!lot.empty()) rows.emplace_back(Tr("Los"), lot);
    rows.emplace_back(Tr("Einheiten"), std::to_string(s.units));
    rows.emplace_back(Tr("Bestanden"), std::to_string(s.passed));
    rows.emplace_back(Tr("Fehler"), std::to_string(s.failed));
    rows.emplace_back(Tr("Störungen"), std::to_string(s.errors));
    rows.emplace_back(Tr("Abgebrochen"), std::to_string(s.aborted));
    rows.emplace_back(Tr("Ausbeute"), yieldText);
    std::size_t labelWidth = 0;
    for (const auto& [label, value] : rows) labelWidth = std::max(labelWidth, DisplayWidth(label) + 1);
    std::vector<std::string> lines;
    for (const auto& [label, value] : rows) lines.push_back(Padded(label + ":", labelWidth) + "  " + value);

    const auto failures = s.Failures();
    lines.push_back(Tr("Ausfälle nach Schritt und Code") + (failures.empty() ? ": –" : ":"));
    std::size_t countWidth = 0;
    std::size_t stepWidth = 1;
    for (const auto& f : failures) {
        countWidth = std::max(countWidth, std::to_string(f.count).size());
        stepWidth = std::max(stepWidth, DisplayWidth(f.step));
    }
    for (const auto& f : failures) {
        const std::string count = std::to_string(f.count);
        lines.push_back("  " + std::string(countWidth - count.size(), ' ') + count + "  " +
                        Padded(f.step.empty() ? "-" : f.step, stepWidth) + "  " + (f.code.empty() ? "-" : f.code));
    }
    return lines;
}

nlohmann::ordered_json UnitSummaryJson(const UnitSummary& s, const std::string& lot)
{
    nlohmann::ordered_json j;
    j["lot"] = lot.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(lot);
    j["units"] = s.units;
    j["passed"] = s.passed;
    j["failed"] = s.failed;
    j["errors"] = s.errors;
    j["aborted"] = s.aborted;
    const auto yield = s.YieldTenths();
    j["yield"] = yield ? nlohmann::ordered_json(static_cast<double>(*yield) / 10.0) : nlohmann::ordered_json();
    auto failures = nlohmann::ordered_json::array();
    for (const auto& f : s.Failures()) failures.push_back({{"step", f.step}, {"code", f.code}, {"count", f.count}});
    j["failures"] = failures;
    return j;
}

} // namespace vorlo::history
