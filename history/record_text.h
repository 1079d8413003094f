#pragma once

#include "history/record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::history {

// "2026-03-01 14:05:09.250Z": records are kept in UTC and shown so.
std::string UtcText(std::int64_t timeMs);
// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS]" (also with a space), read as UTC;
// empty when it is no such date.
std::optional<std::int64_t> ParseUtcDate(const std::string& text);
// One CSV cell (RFC 4180); a cell that a spreadsheet would evaluate (=, +,
// -, @, tab, CR first) is made text with an apostrophe before it.
std::string CsvText(const std::string& value);

// One line per record under a header, for a terminal: columns padded by
// the width the text shows (an "ä" is one column), control characters
// shown as \xNN.
std::vector<std::string> RecordTable(const std::vector<Record>& records);
std::string RecordTableHead();
std::string RecordTableLine(const Record& record);
// Under a table that shows nothing while the filter left out records of
// the simulator (all a first tour leaves): how many, and how to see them.
std::string HiddenSimulatedLine(std::size_t hidden);
nlohmann::ordered_json RecordJson(const Record& record);
// RFC 4180: a header line, then one line per record; details as JSON text.
// A text cell a spreadsheet would take for a formula (=, +, -, @, tab, CR
// first) starts with an apostrophe.
std::string RecordCsv(const std::vector<Record>& records);
std::string RecordCsvHead();
std::string RecordCsvLine(const Record& record);

// Columns a terminal gives the UTF-8 text (combining marks none, East
// Asian wide characters two).
std::size_t DisplayWidth(const std::string& text);
// Every field on a line of its own, then the details.
std::vector<std::string> RecordLines(const Record& record);

} // namespace vorlo::history
