/*
 * Writes units as CSV rows to a stream that the caller opens and closes. The constructor puts out
 * the header, and each Add then appends its rows at once, with nothing held back.
 */
#include "report/exports.h"

#include "history/record_text.h"

#include <charconv>

namespace vorlo::report {

std::string MachineNumber(double value)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the returned end bounds the text.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

namespace {

// An absent value gives an empty cell, which stays distinct from 0.
std::string Optional(const std::optional<double>& v) { return v ? MachineNumber(*v) : std::string(); }

} // namespace

CsvExport::CsvExport(std::FILE* out) : out_(out)
{
    std::fputs("uid,lot,station,slot,label,time,result,measurement,value,low,high,unit,outcome\r\n", out_);
}

void CsvExport::Add(const UnitView& u)
{
    const history::Record& r = *u.record;
    const std::string head = history::CsvText(r.uid) + "," + history::CsvText(u.lot) + "," +
                             history::CsvText(r.station) + "," + history::CsvText(u.slot) + "," +
                             history::CsvText(u.label) + "," + history::UtcText(r.timeMs) + "," +
                             ResultName(u.result) + ",";
    if (u.measurements.empty()) {
        // head holds seven cells and ends in a comma; five more commas make six empty cells,
        // thirteen columns as in the header.
        const std::string line = head + ",,,,,\r\n";
        std::fwrite(line.data(), 1, line.size(), out_);
        return;
    }
    for (const auto& m : u.measurements) {
        const std::string line = head + history::CsvText(m.name) + "," + Optional(m.value) + "," + Optional(m.low) +
                                 "," + Optional(m.high) + "," + history::CsvText(m.unit) + "," +
                                 history::CsvText(m.outcome) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), out_);
    }
}

} // namespace vorlo::report
