#pragma once

#include <string>
#include <string_view>

namespace vorlo::history {

// Stores take text as UTF-8 only (PostgreSQL rejects anything else, JSON
// cannot carry it), while file names and device messages are bytes. A record
// keeps such text readable with each byte that is no UTF-8 replaced by
// U+FFFD.
bool IsValidUtf8(std::string_view text);
std::string ValidUtf8(std::string_view text);

// The bytes as they were, in ASCII: a backslash doubled, control characters
// and bytes that are no UTF-8 as \xNN. For a name that ValidUtf8 changed.
std::string EscapedBytes(std::string_view text);

} // namespace vorlo::history
