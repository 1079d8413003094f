/*
 * Turns the outcome of a unit, or the start or stop of a station, into a history record. Base
 * fills the fields they share, then each builder sets the operation, verdict and message and packs
 * the rest as JSON text into details. Keys come out in the order they are assigned, because
 * ordered_json keeps insertion order. Storing the returned record is left to the caller.
 */
#include "station/unit_record.h"

#include "common/translate.h"
#include "station/tally.h"

#include <nlohmann/json.hpp>

namespace vorlo::station {

namespace {

history::Record Base(const RecordContext& context)
{
    history::Record r;
    r.program = context.program;
    r.version = VORLO_VERSION_TEXT;
    r.user = context.operatorName;
    r.simulated = context.simulated;
    return r;
}

// Two lowercase digits per byte, high half first: 60 splits into 3 and 12 and gives "3c".
std::string HexBytes(const SettingsBlock& block)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (auto b : block) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// What the operator said of the unit: a summary ties a retest to its first
// test by the label.
void AddUnitMarks(nlohmann::ordered_json& d, const RecordContext& context)
{
    d["retest"] = context.retest;
    if (!context.label.empty()) d["label"] = context.label;
}

} // namespace

history::Record UnitRecord(const RecordContext& context, const Recipe& recipe, const std::string& slot,
                           std::uint32_t portId, int unit, const UnitOutcome& outcome)
{
    history::Record r = Base(context);
    r.operation = "station-unit";
    r.portId = portId;
    if (outcome.hardwareId) r.hardwareId = *outcome.hardwareId;
    if (outcome.firmwareAfter) r.firmwareVersion = *outcome.firmwareAfter;
    // Errors and aborted units are not ok either; the result key in the details tells them from a
    // fail.
    r.ok = outcome.result == UnitResult::Pass;
    if (!r.ok && outcome.code) r.errorCode = std::string(ErrorCodeName(*outcome.code));
    // The prefix is the untranslated step name, as in "firmware: ..."; without a failed step the
    // message stands alone.
    r.message = outcome.failedStep.empty() ? outcome.message : outcome.failedStep + ": " + outcome.message;

    nlohmann::ordered_json d;
    d["recipe"] = recipe.name;
    d["recipeSha256"] = recipe.sha256;
    d["slot"] = slot;
    d["lot"] = context.lot;
    d["unit"] = unit;
    AddUnitMarks(d, context);
    d["result"] = ResultName(outcome.result);
    d["step"] = outcome.failedStep;
    auto steps = nlohmann::ordered_json::array();
    for (const auto& s : outcome.steps)
        steps.push_back({{"name", s.name}, {"result", ResultName(s.result)}, {"ms", static_cast<long long>(s.ms)}});
    d["steps"] = steps;
    // Null means no version was read, for example when connect got no identity; the key itself is
    // in every unit record.
    d["firmwareBefore"] = outcome.firmwareBefore ? nlohmann::ordered_json(*outcome.firmwareBefore) : nullptr;
    d["firmwareAfter"] = outcome.firmwareAfter ? nlohmann::ordered_json(*outcome.firmwareAfter) : nullptr;
    if (recipe.calibration == Recipe::Calibration::Run) {
        auto refs = nlohmann::ordered_json::array();
        // A missing reference goes in as null, so the others keep their positions.
        for (const auto& ref : outcome.references) refs.push_back(ref ? nlohmann::ordered_json(*ref) : nullptr);
        d["references"] = refs;
    }
    if (outcome.settingsRead) d["settings"] = HexBytes(*outcome.settingsRead);
    // Hangs on the recipe, not the outcome: a unit that failed before measuring still gets the
    // key.
    if (!recipe.measurements.empty()) d["measurements"] = MeasurementsJson(outcome.measurements);
    if (outcome.flashedSha256) {
        d["flashedSha256"] = *outcome.flashedSha256;
        d["flashedBytes"] = outcome.flashedBytes;
    }
    // Texts of the recipe may hold anything; the record stays valid JSON text.
    r.details = d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

namespace {

history::Record StationRecord(const RecordContext& context, const Recipe& recipe, bool start, int slots,
                              const Tally* tally)
{
    history::Record r = Base(context);
    r.operation = start ? "station-start" : "station-stop";
    // True even when units failed, since this record speaks of the station and not of its units.
    r.ok = true;
    r.message = start ? Format(Tr("Station gestartet: %s").c_str(), recipe.name.c_str())
                      : Format(Tr("Station beendet: %s").c_str(), recipe.name.c_str());
    nlohmann::ordered_json d;
    d["recipe"] = recipe.name;
    d["recipeSha256"] = recipe.sha256;
    d["lot"] = context.lot;
    d["slots"] = slots;
    if (!start && tally) {
        d["passed"] = tally->passed;
        d["failed"] = tally->failed;
        d["errors"] = tally->errors;
        d["aborted"] = tally->aborted;
    }
    // Without replace, dump throws on invalid UTF-8, which a recipe name or lot may contain.
    r.details = d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

} // namespace

history::Record StationStartRecord(const RecordContext& context, const Recipe& recipe)
{
    return StationRecord(context, recipe, true, 0, nullptr);
}

history::Record StationStopRecord(const RecordContext& context, const Recipe& recipe, int slots, const Tally& tally)
{
    return StationRecord(context, recipe, false, slots, &tally);
}

} // namespace vorlo::station
