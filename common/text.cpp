/*
 * Compares, trims, parses and escapes text byte by byte, with ASCII rules spelled out here instead
 * of the locale's. No state is kept between calls. Bytes above 0x7F are never altered, so UTF-8
 * text keeps its characters.
 */
#include "common/text.h"

#include <cstdio>

namespace vorlo {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The result points into the caller's text and is valid only as long as that is.
std::string_view Trimmed(std::string_view s)
{
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max)
{
    // A bare "0x" is too short for hex, so it is read as decimal and refused at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t value = 0;
    // With max 255, "255" passes because 25 <= (255 - 5) / 10, and "256" fails because 25 > (255 -
    // 6) / 10 = 24. Testing d > max first keeps max - d from wrapping.
    for (const char c : digits) {
        std::uint64_t d = 0;
        if (c >= '0' && c <= '9') d = static_cast<std::uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint64_t>(c - 'A' + 10);
        else return std::nullopt;
        // Checked before it happens, so no digit count can overflow.
        if (d > max || value > (max - d) / base) return std::nullopt;
        value = value * base + d;
    }
    return value;
}

std::string ControlsEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Unsigned, because a signed char above 0x7F would be negative and be taken for a control
    // character.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace vorlo
