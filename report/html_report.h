#pragma once

#include "report/local_text.h"
#include "report/lot_report.h"

#include <ostream>

namespace vorlo::report {

// The page of a lot: one HTML file with its scripts and styles inside, that
// opens from anywhere without a network. Texts are translated as it is
// written; numbers and dates follow the language.
void WriteHtmlReport(const LotReport& report, const LocalText& local, const std::string& generator,
                     std::ostream& out);

} // namespace vorlo::report
