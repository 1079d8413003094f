/*
 * Formats numbers and times for the report's language and escapes text for HTML. Decimal does the
 * rounding, the grouping and the sign, and Short, Percent and Optional build on its result.
 * Nothing here changes the object, so calls may come in any order.
 */
#include "report/local_text.h"

#include "history/record_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vorlo::report {

namespace {

// Only the exact text "en" counts as English; any other language gets the German forms.
bool English(const std::string& language) { return language == "en"; }

// Expects bare digits: a sign would be counted as one, and "-123" would come out as "-,123".
std::string Grouped(const std::string& digits, char separator)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Counted from the right: seven digits get a separator before index 1 and 4, as in
        // "1.234.567".
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

std::string LocalText::Integer(std::int64_t value) const
{
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
    const std::string digits = std::to_string(negative ? -static_cast<std::uint64_t>(value) : value);
    return (negative ? "-" : "") + Grouped(digits, English(language) ? ',' : '.');
}

std::string LocalText::Decimal(double value, int places) const
{
    if (!std::isfinite(value)) return "–";
    // to_chars: the C library's printf would follow a locale the window set.
    char buffer[64];
    // The sign is left out here and decided only after rounding.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, places).ptr;
    std::string text(buffer, end);
    const auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    const bool english = English(language);
    // "-0,0" reads as a fault; a value that rounds to nothing has no sign.
    const bool negative = value < 0 && text.find_first_not_of("0.") != std::string::npos;
    // To one place, -0.04 gives "0,0" and -0.06 gives "-0,1".
    std::string out = (negative ? "-" : "") + Grouped(whole, english ? ',' : '.');
    if (!fraction.empty()) out += (english ? "." : ",") + fraction;
    return out;
}

std::string LocalText::Short(double value, int places) const
{
    std::string text = Decimal(value, places);
    const char point = English(language) ? '.' : ',';
    // Without a decimal point the zeros belong to the number itself: "100" must not shrink to "1".
    if (text.find(point) == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // "2,500" has become "2,5" by now, but "2,00" is "2," and still has to lose its point.
    if (!text.empty() && text.back() == point) text.pop_back();
    return text;
}

std::string LocalText::Percent(std::optional<double> value) const
{
    if (!value) return "–";
    return Decimal(*value, 1) + (English(language) ? "%" : " %");
}

std::string LocalText::Optional(std::optional<double> value, int places) const
{
    return value ? Decimal(*value, places) : "–";
}

std::string LocalText::DateTime(std::int64_t timeMs) const
{
    // The history's own UTC text, "2027-01-03 17:20:05.250Z", in the
    // language's order.
    const std::string t = history::UtcText(timeMs);
    // Cut by fixed positions: the seconds stay, the milliseconds and the "Z" go. German gives
    // "03.01.2027 17:20:05".
    const std::string date = t.substr(0, 10), time = t.substr(11, 8);
    if (English(language)) return date + " " + time;
    return date.substr(8, 2) + "." + date.substr(5, 2) + "." + date.substr(0, 4) + " " + time;
}

std::string LocalText::Tag() const { return English(language) ? "en-GB" : "de-DE"; }

std::string Html(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the "&" of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace vorlo::report
