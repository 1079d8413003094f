#pragma once

#include "history/record.h"
#include "report/lot_report.h"

#include <string>

namespace vorlo::history {
class Store;
}

namespace vorlo::report {

// The files of one report; an empty path is not written.
struct ReportFiles {
    std::string html;
    std::string junit;
    std::string csv;
};

struct ReportOutcome {
    bool ok = false;
    std::string error; // translated: the file or the store, and what failed
    LotReport report;  // what was counted (its unit list emptied)
};

// Reads the units the filter selects once, as the store hands them over, and
// writes every file asked for. Each goes in place only when it is whole: a
// failure leaves what was there before, and no half file.
ReportOutcome WriteReport(history::Store& store, history::Filter filter, const ReportFiles& files,
                          const std::string& language, const std::string& generator);

} // namespace vorlo::report
