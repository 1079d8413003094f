#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlo::report {

// Numbers and times as a reader of the report's language writes them:
// German "1.234,5" and "03.01.2027 17:20", English "1,234.5" and
// "2027-01-03 17:20". Times are UTC, and say so where they stand.
struct LocalText {
    explicit LocalText(std::string language) : language(std::move(language)) {}

    std::string Integer(std::int64_t value) const;
    std::string Decimal(double value, int places) const;
    // Up to places decimals, without the zeros at the end: limits as set.
    std::string Short(double value, int places) const;
    // "–" when there is none.
    std::string Percent(std::optional<double> value) const;
    std::string Optional(std::optional<double> value, int places) const;
    std::string DateTime(std::int64_t timeMs) const;
    // The BCP 47 tag the page's scripts format with.
    std::string Tag() const;

    std::string language;
};

// Text for HTML: & < > " ' written as entities.
std::string Html(const std::string& text);

} // namespace vorlo::report
