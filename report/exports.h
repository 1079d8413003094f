#pragma once

#include "report/unit_view.h"

#include <cstdio>
#include <memory>
#include <string>

namespace vorlo::report {

// Numbers for files other programs read: shortest round-trip form, a point
// for the decimals whatever the locale.
std::string MachineNumber(double value);

// The CSV for the line's own systems: one row per unit and measurement (a
// unit without measurements has one row with those cells empty), RFC 4180,
// every text cell made inert as `vorlo history --csv` makes it.
class CsvExport {
public:
    explicit CsvExport(std::FILE* out);
    void Add(const UnitView& unit);

private:
    std::FILE* out_;
};

// JUnit XML for the line's test systems: a testsuite per lot, a testcase per
// unit with its steps and measurements; a failed unit is a failure, a
// station error an error, an aborted unit skipped. Held until saved: the
// counts of each suite stand in its head.
class JunitExport {
public:
    JunitExport();
    ~JunitExport();
    void Add(const UnitView& unit);
    // false with error when the file could not be written.
    bool Save(std::FILE* out, std::string& error);

private:
    struct Document;
    std::unique_ptr<Document> doc_;
};

} // namespace vorlo::report
