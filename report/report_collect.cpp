/*
 * Gathers the units of a lot into a LotReport. Add counts each unit, keeps its finite measured
 * values and hands a slim copy of its record to the history's summary, which later supplies the
 * yields and the slot rows. Finish sorts, cuts the yield curve into buckets, works out the spread
 * and the histograms, and moves the report out, so it is called once and last. Database figures
 * have to be handed in before it.
 */
#include "report/report_collect.h"

#include "station/step.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace vorlo::report {

namespace {

constexpr int kBins = 24;

// The order a station runs its steps in, for ties of the Pareto.
int StepRank(const std::string& step) { return step.empty() ? -1 : station::StepRank(step); }

// Skips empty values and keeps the order of first appearance.
void AddOnce(std::vector<std::string>& list, const std::string& value)
{
    if (value.empty()) return;
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

constexpr std::int64_t kHourMs = 3600 * 1000;

} // namespace

const char* ResultName(LotReport::Result result)
{
    switch (result) {
    case LotReport::Result::Pass: return "pass";
    case LotReport::Result::Fail: return "fail";
    case LotReport::Result::Error: return "error";
    case LotReport::Result::Aborted: return "aborted";
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // about a new result that has no name.
    return "error";
}

std::optional<double> YieldPercent(std::int64_t passed, std::int64_t judged)
{
    // With nothing judged there is no yield, which is not the same as 0 %. Otherwise whole numbers
    // do the rounding: 1 of 16 is 6.25 %, (2000 + 16) / 32 = 63 tenths, shown as 6.3.
    if (judged <= 0) return std::nullopt;
    // The same rounding as the history's summary: tenths, half up.
    return static_cast<double>((passed * 2000 + judged) / (2 * judged)) / 10.0;
}

// Cp needs both limits, Cpk is content with one and takes the nearer of two. Mean 5.1, sd 0.1 and
// limits 4.5 to 5.5 give Cp 1.0 / 0.6 = 1.67 and Cpk 0.4 / 0.3 = 1.33.
Capability CapabilityOf(double mean, double sd, std::optional<double> low, std::optional<double> high)
{
    Capability c;
    // Written as a negation so that NaN leaves here as well as zero, which would divide by zero
    // below.
    if (!(sd > 0)) return c;
    if (low && high) c.cp = (*high - *low) / (6 * sd);
    if (low && high) c.cpk = std::min(*high - mean, mean - *low) / (3 * sd);
    else if (high) c.cpk = (*high - mean) / (3 * sd);
    else if (low) c.cpk = (mean - *low) / (3 * sd);
    return c;
}

// Every value of one measurement, for its histogram; mean and spread are
// summed as they come (Welford), so they do not lose digits on a long lot.
struct ReportCollector::Values {
    // Kept to the end because the range of the bins is known only when the last value is in.
    std::vector<double> values;
    double mean = 0, m2 = 0;
};

ReportCollector::ReportCollector() = default;
ReportCollector::~ReportCollector() = default;

void ReportCollector::Add(const UnitView& u)
{
    const history::Record& r = *u.record;
    LotReport& rep = report_;
    // The first unit sets both ends; the initial 0 would otherwise stay as the earliest time.
    if (rep.units == 0 || r.timeMs < rep.firstMs) rep.firstMs = r.timeMs;
    if (rep.units == 0 || r.timeMs > rep.lastMs) rep.lastMs = r.timeMs;
    ++rep.units;
    AddOnce(rep.lots, u.lot);
    AddOnce(rep.stations, r.station);
    AddOnce(rep.operators, r.user);
    // A recipe is its name and its hash together: the same name with another hash gets an entry of
    // its own.
    if (!u.recipe.empty() &&
        std::none_of(rep.recipes.begin(), rep.recipes.end(),
                     [&](const LotReport::Recipe& x) { return x.name == u.recipe && x.sha256 == u.recipeSha256; }))
        rep.recipes.push_back({u.recipe, u.recipeSha256});

    // The summary reads only these of the details: handed over alone, a
    // record with many measurements is not parsed twice.
    history::Record slim = r;
    // With replace, invalid UTF-8 in a label becomes a replacement character; the default handler
    // would throw.
    slim.details = nlohmann::json{{"result", u.resultText}, {"step", u.step}, {"slot", u.slot}, {"label", u.label},
                                  {"retest", u.retest}}
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    summary_.Add(slim);
    switch (u.result) {
    case LotReport::Result::Pass: ++rep.passed; break;
    case LotReport::Result::Fail: ++rep.failed; break;
    case LotReport::Result::Error: ++rep.errors; break;
    case LotReport::Result::Aborted: ++rep.aborted; break;
    }
    rep.retests += u.retest;
    // Errors and aborted units are grouped here too, not just failures. Step and error code form
    // the key, and the first unit added with that pair gives the example message.
    if (u.result != LotReport::Result::Pass) {
        auto it = std::find_if(rep.failures.begin(), rep.failures.end(), [&](const LotReport::Failure& f) {
            return f.step == u.step && f.code == r.errorCode;
        });
        if (it != rep.failures.end()) ++it->count;
        else rep.failures.push_back({u.step, r.errorCode, 1, r.message});
    }

    LotReport::Unit unit;
    unit.uid = r.uid;
    unit.timeMs = r.timeMs;
    unit.lot = u.lot;
    unit.station = r.station;
    unit.slot = u.slot;
    unit.label = u.label;
    unit.result = u.result;
    unit.step = u.step;
    // The code follows the record's own ok flag, the message the unit's result.
    unit.code = r.ok ? std::string() : r.errorCode;
    unit.message = u.result == LotReport::Result::Pass ? std::string() : r.message;
    unit.retest = u.retest;

    for (const auto& m : u.measurements) {
        // Skipped whole, outcome included, so the counts below cover the same values as n. A
        // single NaN would also spoil the mean for the rest of the lot.
        if (!m.value || !std::isfinite(*m.value)) continue;
        // The index holds positions, which stay valid when the vectors grow. The same position
        // serves rep.measurements and values_, so both must be extended together.
        auto [at, isNew] = measurementIndex_.try_emplace(m.name, rep.measurements.size());
        if (isNew) {
            LotReport::Measurement x;
            x.name = m.name;
            x.unit = m.unit;
            x.low = m.low;
            x.high = m.high;
            x.marginalLow = m.marginalLow;
            x.marginalHigh = m.marginalHigh;
            rep.measurements.push_back(std::move(x));
            values_.push_back(std::make_unique<Values>());
        }
        LotReport::Measurement& x = rep.measurements[at->second];
        if (m.outcome == "marginal") ++x.marginal;
        if (m.outcome == "fail") {
            ++x.failed;
            if (unit.measurement.empty()) unit.measurement = m.name;
        }
        Values& v = *values_[at->second];
        const double value = *m.value;
        // The fields start at 0, which would pass for a measured minimum or maximum.
        if (x.n == 0) x.min = x.max = value;
        x.min = std::min(x.min, value);
        x.max = std::max(x.max, value);
        ++x.n;
        // The delta is taken before the mean moves and multiplied by the distance after it, so
        // these lines cannot be swapped. For 2 and then 4: delta 2, mean 3, m2 = 2 * 1 = 2, which
        // Finish turns into sd 1.41.
        const double delta = value - v.mean;
        v.mean += delta / static_cast<double>(x.n);
        v.m2 += delta * (value - v.mean);
        v.values.push_back(value);
    }
    rep.unitList.push_back(std::move(unit));
}

// Only stored, replacing any earlier set; Finish decides for each measurement whether they are
// used.
void ReportCollector::UseDatabaseFigures(std::vector<history::MeasurementStats> stats) { database_ = std::move(stats); }

LotReport ReportCollector::Finish(const std::vector<history::FixtureCount>& fixtures)
{
    LotReport& rep = report_;
    // The bucket loops below rely on time order: they look only at the last bucket.
    std::stable_sort(rep.unitList.begin(), rep.unitList.end(),
                     [](const LotReport::Unit& a, const LotReport::Unit& b) { return a.timeMs < b.timeMs; });
    const auto yields = summary_.FirstPassAndFinal();
    rep.firstPassYield = YieldPercent(yields.firstPassed, yields.units);
    rep.finalYield = YieldPercent(yields.finalPassed, yields.units);

    // Ties go on to the step's rank, its name and the code, so the order does not depend on how
    // the units came in.
    std::stable_sort(rep.failures.begin(), rep.failures.end(), [](const auto& a, const auto& b) {
        if (a.count != b.count) return a.count > b.count;
        const int ra = StepRank(a.step), rb = StepRank(b.step);
        if (ra != rb) return ra < rb;
        if (a.step != b.step) return a.step < b.step;
        return a.code < b.code;
    });

    // A long shift reads best by the hour; a short lot by runs of units, at
    // least ten points of it.
    rep.hourly = rep.lastMs - rep.firstMs >= 3 * kHourMs;
    if (rep.hourly) {
        // Rounded down to a full UTC hour: a first unit at 14:25 starts the curve at 14:00.
        const std::int64_t start = rep.firstMs - rep.firstMs % kHourMs;
        for (const auto& u : rep.unitList) {
            const std::int64_t from = start + (u.timeMs - start) / kHourMs * kHourMs;
            // Buckets are opened by units, so an hour without any leaves a gap in the list rather
            // than an empty entry.
            if (rep.buckets.empty() || rep.buckets.back().fromMs != from)
                rep.buckets.push_back({from, from + kHourMs});
            auto& b = rep.buckets.back();
            ++b.units;
            // Errors and aborted units count in units alone, so passed and failed need not add up
            // to it.
            b.passed += u.result == LotReport::Result::Pass;
            b.failed += u.result == LotReport::Result::Fail;
        }
    } else {
        // A tenth of the units, rounded up and capped: 37 units make runs of 4, ten buckets with
        // one unit in the last; 600 units hit the cap of 50 and make twelve.
        const std::int64_t run =
            std::clamp<std::int64_t>((static_cast<std::int64_t>(rep.unitList.size()) + 9) / 10, 1, kUnitsPerBucket);
        for (std::size_t i = 0; i < rep.unitList.size(); ++i) {
            const auto& u = rep.unitList[i];
            if (i % static_cast<std::size_t>(run) == 0) rep.buckets.push_back({u.timeMs, u.timeMs});
            auto& b = rep.buckets.back();
            b.toMs = u.timeMs;
            ++b.units;
            b.passed += u.result == LotReport::Result::Pass;
            b.failed += u.result == LotReport::Result::Fail;
        }
    }

    for (std::size_t i = 0; i < rep.measurements.size(); ++i) {
        LotReport::Measurement& x = rep.measurements[i];
        Values& v = *values_[i];
        x.mean = v.mean;
        // The sample deviation, over n - 1. A single value has none and gets 0, for which
        // CapabilityOf returns no figures.
        x.sd = x.n > 1 ? std::sqrt(v.m2 / static_cast<double>(x.n - 1)) : 0.0;
        const Capability c = CapabilityOf(x.mean, x.sd, x.low, x.high);
        x.cp = c.cp;
        x.cpk = c.cpk;
        const auto db = std::find_if(database_.begin(), database_.end(),
                                     [&](const history::MeasurementStats& d) { return d.name == x.name; });
        // The database's figures are taken only when all three counts match those read here; a
        // difference means they cover other values. The histogram still uses the values kept here.
        if (db != database_.end() && db->n == x.n && db->marginal == x.marginal && db->failed == x.failed) {
            x.unit = db->unit;
            x.mean = db->Mean();
            x.sd = db->Sd().value_or(0.0);
            x.min = db->min;
            x.max = db->max;
            x.low = db->low;
            x.high = db->high;
            x.marginalLow = db->marginalLow;
            x.marginalHigh = db->marginalHigh;
            x.cp = db->Cp();
            x.cpk = db->Cpk();
            x.fromDatabase = true;
        }
        if (x.n == 0) continue;
        // The bins span the values and the limits, so both show on the chart.
        double from = x.min, to = x.max;
        for (const auto& limit : {x.low, x.high}) {
            if (!limit) continue;
            from = std::min(from, *limit);
            to = std::max(to, *limit);
        }
        // Five percent of air on each side: values and limits from 4.5 to 5.5 give bins from 4.45
        // to 5.55.
        const double margin = (to - from) * 0.05;
        from -= margin;
        to += margin;
        // Equal values with no limit apart from them leave no range, and the bin width would be
        // zero.
        if (!(to > from)) {
            from -= 0.5;
            to += 0.5;
        }
        x.binFrom = from;
        x.binWidth = (to - from) / kBins;
        x.bins.assign(kBins, 0);
        for (const double value : v.values) {
            const auto bin = static_cast<int>((value - from) / x.binWidth);
            // The range may come from the database's minimum and maximum, so a value kept here
            // could land just outside; it is counted in the end bin.
            ++x.bins[static_cast<std::size_t>(std::clamp(bin, 0, kBins - 1))];
        }
    }
    values_.clear();

    for (const auto& slot : summary_.Slots(fixtures)) {
        LotReport::Slot x;
        x.station = slot.station;
        x.slot = slot.slot;
        x.units = slot.figures.units + slot.figures.aborted; // every unit put in, taken out early too
        x.passed = slot.figures.passed;
        x.failed = slot.figures.failed;
        x.errors = slot.figures.errors;
        x.aborted = slot.figures.aborted;
        // Tenths of a percent become percent: 987 is 98.7. A slot without a yield stays without
        // one.
        if (const auto tenths = slot.figures.YieldTenths()) x.yield = static_cast<double>(*tenths) / 10.0;
        x.cycles = slot.cycles;
        x.flagged = slot.flagged;
        rep.slotRows.push_back(std::move(x));
    }
    // rep is a reference to a member, so a plain return would copy the whole report.
    return std::move(rep);
}

} // namespace vorlo::report
