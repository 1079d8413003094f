/*
 * Writes the HTML, JUnit and CSV reports of the units a filter selects from one pass over the
 * store. The targets are opened first, then each record becomes a UnitView that feeds the
 * collector and the exports, and the collector's finished report becomes the page. Files are
 * committed last, one after the other. Every failure handled here returns early with ok still
 * false and the reason in error.
 */
#include "report/report_run.h"

#include "common/output_file.h"
#include "common/translate.h"
#include "history/store.h"
#include "history/unit_summary.h"
#include "report/exports.h"
#include "report/html_report.h"
#include "report/report_collect.h"

#include <memory>
#include <sstream>

namespace vorlo::report {

namespace {

std::string FileError(const std::string& path, const std::string& why)
{
    return Format(Tr("Bericht: %s kann nicht geschrieben werden: %s").c_str(), path.c_str(), why.c_str());
}

} // namespace

ReportOutcome WriteReport(history::Store& store, history::Filter filter, const ReportFiles& files,
                          const std::string& language, const std::string& generator)
{
    ReportOutcome outcome;
    // Every file is opened before the store is read, so a folder that is not
    // there ends the run at once and not after a long read.
    struct Target {
        // Points into the caller's ReportFiles, which outlives this call.
        const std::string* path;
        OutputFile file;
    };
    Target html{&files.html, {}}, junit{&files.junit, {}}, csv{&files.csv, {}};
    for (Target* t : {&html, &junit, &csv}) {
        if (t->path->empty()) continue;
        std::string why;
        if (!t->file.Open(*t->path, why)) {
            outcome.error = FileError(*t->path, why);
            return outcome;
        }
    }

    ReportCollector collector;
    std::vector<history::FixtureCount> fixtures;
    // The CSV export takes its file handle now, while the JUnit export gets its own only in Save,
    // after the read.
    std::unique_ptr<CsvExport> csvOut = files.csv.empty() ? nullptr : std::make_unique<CsvExport>(csv.file.get());
    std::unique_ptr<JunitExport> junitOut = files.junit.empty() ? nullptr : std::make_unique<JunitExport>();
    // filter is this function's own copy. The read and the measurement summary below both use it,
    // so they cover the same units.
    filter.operation = history::kStationUnitOperation;
    filter.limit = 0;
    try {
        // One read for all: the CSV lists units as `history --csv` does,
        // newest first; the JUnit file puts them in the order they ran.
        store.Each(filter, [&](const history::Record& r) {
            // The view keeps a pointer to r, so it is used up within this callback.
            const auto unit = ReadUnit(r);
            if (!unit) return;
            collector.Add(*unit);
            if (csvOut) csvOut->Add(*unit);
            if (junitOut) junitOut->Add(*unit);
        });
        // Must come before Finish, which spends the collector.
        collector.UseDatabaseFigures(store.MeasurementSummary(filter));
        fixtures = store.Fixtures(filter.station);
    } catch (const history::StoreError& e) {
        outcome.error = e.what();
        return outcome;
    }
    outcome.report = collector.Finish(fixtures);

    if (!files.html.empty()) {
        std::ostringstream page;
        WriteHtmlReport(outcome.report, LocalText(language), generator, page);
        const std::string text = page.str();
        std::fwrite(text.data(), 1, text.size(), html.file.get());
    }
    if (junitOut) {
        std::string why;
        if (!junitOut->Save(junit.file.get(), why)) {
            outcome.error = FileError(files.junit, why);
            return outcome;
        }
    }
    // Nothing is committed before this loop, so a failed read or JUnit save returns with no target
    // put in place.
    for (Target* t : {&html, &junit, &csv}) {
        if (t->path->empty()) continue;
        std::string why;
        if (!t->file.Commit(why)) {
            outcome.error = FileError(*t->path, why);
            return outcome;
        }
    }
    // Emptied only now, because the page is written from this same report.
    outcome.report.unitList.clear();
    outcome.ok = true;
    return outcome;
}

} // namespace vorlo::report
