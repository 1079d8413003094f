#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlo {

// ASCII only: keys, section names and keywords are ASCII, and a locale's
// idea of case must not change what a file means.
char AsciiLower(char c);
std::string AsciiLower(std::string_view s);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Without leading and trailing blanks: spaces, tabs, line ends, vertical
// tabs and form feeds.
std::string_view Trimmed(std::string_view s);

// A whole unsigned number in decimal or 0x-hex, at most max; anything else
// (a sign, spaces, a trailing character, too many digits) is no number.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max);

// A name or message as a terminal or a label may show it: control characters
// (which would move the cursor, colour the text, ring or end the line) as
// \xNN, everything else as it stands.
std::string ControlsEscaped(std::string_view text);

} // namespace vorlo
