/*
 * Ties each step to its event name and its two display texts through one constexpr table. Lookups
 * by Step index the table directly, while lookups by name search it through StepNamed and have a
 * fallback for a name it doesn't hold. The table keeps the texts untranslated, and Tr runs on each
 * call.
 */
#include "station/step.h"

#include "common/translate.h"

#include <iterator>

namespace vorlo::station {

namespace {

struct StepEntry {
    Step id;
    const char* name;
    const char* label; // untranslated: what the step is doing
    const char* title; // untranslated: the step as a board names it
};

constexpr StepEntry kSteps[] = {
    {Step::Connect, "connect", TrNoop("verbinde und identifiziere"), TrNoop("Verbinden")},
    {Step::Firmware, "firmware", TrNoop("prüfe die Firmware"), TrNoop("Firmware")},
    {Step::Settings, "settings", TrNoop("übertrage die Einstellungen"), TrNoop("Einstellungen")},
    {Step::Calibration, "calibration", TrNoop("Kalibrierung"), TrNoop("Kalibrierung")},
    {Step::OutputTest, "output-test", TrNoop("Taster jetzt drücken!"), TrNoop("Ausgangstest")},
    {Step::FinalRead, "final-read", TrNoop("lese alles zurück"), TrNoop("Schlusslesen")},
    {Step::Measure, "measure", TrNoop("messe"), TrNoop("Messung")},
};

constexpr bool InOrder()
{
    for (std::size_t i = 0; i < std::size(kSteps); ++i)
        if (static_cast<std::size_t>(kSteps[i].id) != i) return false;
    return true;
}
// Entry uses the enum value as an index without a range check, so moving a row or an enumerator
// alone would pair steps with the wrong texts; this stops the build instead.
static_assert(InOrder(), "the table is indexed by the step");

const StepEntry& Entry(Step step) { return kSteps[static_cast<std::size_t>(step)]; }

} // namespace

const char* StepName(Step step) { return Entry(step).name; }

std::string StepLabel(Step step) { return Tr(Entry(step).label); }

std::string StepTitle(Step step) { return Tr(Entry(step).title); }

std::string StepTitleOf(const std::string& name)
{
    const auto step = StepNamed(name);
    return step ? StepTitle(*step) : name;
}

int StepRank(const std::string& name)
{
    const auto step = StepNamed(name);
    // "settings" gives 2, and an unknown name gives 7, one past "measure" at 6.
    return step ? static_cast<int>(*step) : static_cast<int>(std::size(kSteps));
}

std::optional<Step> StepNamed(const std::string& name)
{
    for (const auto& e : kSteps)
        if (name == e.name) return e.id;
    return std::nullopt;
}

std::vector<std::string> StepNames(const std::vector<Step>& steps)
{
    std::vector<std::string> names;
    for (Step s : steps) names.emplace_back(StepName(s));
    return names;
}

} // namespace vorlo::station
