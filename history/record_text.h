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

// One line per record under a header, for a terminal.
std::vector<std::string> RecordTable(const std::vector<Record>& records);
nlohmann::ordered_json RecordJson(const Record& record);
// RFC 4180: a header line, then one line per record; details as JSON text.
std::string RecordCsv(const std::vector<Record>& records);
// Every field on a line of its own, then the details.
std::vector<std::string> RecordLines(const Record& record);

} // namespace vorlo::history
