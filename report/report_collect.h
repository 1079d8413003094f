#pragma once

#include "history/fixture_table.h"
#include "history/measurement_table.h"
#include "history/unit_summary.h"
#include "report/lot_report.h"
#include "report/unit_view.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorlo::report {

// Counts a lot's units as the store hands them over, one at a time, so a
// large lot is read once and never held as records.
class ReportCollector {
public:
    ReportCollector();
    ~ReportCollector();
    void Add(const UnitView& unit);
    // What the database summed of the same units' measurements: where it
    // counted the very values read here, its figures (and newest limits)
    // are the report's, as they are the history summary's; a store that
    // holds records from before its measurement table counted fewer, and
    // the values read here stand.
    void UseDatabaseFigures(std::vector<history::MeasurementStats> stats);
    // The report of everything added, with the fixtures' cycles as the store
    // counts them; the collector is spent after it.
    LotReport Finish(const std::vector<history::FixtureCount>& fixtures = {});

private:
    struct Values;
    LotReport report_;
    std::map<std::string, std::size_t> measurementIndex_;
    std::vector<std::unique_ptr<Values>> values_;
    std::vector<history::MeasurementStats> database_;
    // The history's own summary of the same records: the first-pass and
    // final yield and the per-slot figures are its, so the report and
    // `vorlo history --summary` never tell a lot two ways.
    history::UnitSummary summary_;
};

// The capability of a process with limits low/high from its mean and standard
// deviation; a side without a limit does not count, none without spread.
struct Capability {
    std::optional<double> cp, cpk;
};
Capability CapabilityOf(double mean, double sd, std::optional<double> low, std::optional<double> high);

} // namespace vorlo::report
