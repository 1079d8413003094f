/*
 * Works out yields and hourly rates and writes them, like measured values, as text. The
 * calculations return no value where there is no figure, and their text counterparts show a dash
 * for it.
 */
#include "common/unit_figures.h"

#include "common/translate.h"

#include <cmath>

namespace vorlo {

std::optional<std::int64_t> YieldTenths(std::int64_t passed, std::int64_t failed)
{
    // Half up by example: 1 pass in 16 is 6.25 %, and (2000 + 16) / 32 gives 63 tenths.
    const std::int64_t judged = passed + failed;
    if (judged <= 0) return std::nullopt;
    // In integers: a yield of exactly x.x5 % rounds up on every platform.
    return (passed * 2000 + judged) / (2 * judged);
}

std::string YieldText(std::int64_t passed, std::int64_t failed)
{
    const auto tenths = YieldTenths(passed, failed);
    if (!tenths) return "–";
    return Format(Tr("%lld,%lld %%").c_str(), static_cast<long long>(*tenths / 10),
                  static_cast<long long>(*tenths % 10));
}

std::optional<double> UnitsPerHour(std::int64_t finished, double fromMs, double toMs)
{
    if (finished <= 0 || fromMs < 0 || toMs <= fromMs) return std::nullopt;
    // Times are in milliseconds: 90 units in 1800000 ms make 180 an hour.
    return static_cast<double>(finished) * 3600000.0 / (toMs - fromMs);
}

std::string UnitsPerHourText(std::int64_t finished, double fromMs, double toMs)
{
    const auto rate = UnitsPerHour(finished, fromMs, toMs);
    return rate ? Format("%.0f", *rate) : std::string("–");
}

std::string DecimalText(double value, int places)
{
    std::string text = Format("%.*f", places, value);
    // The decimal mark of the user's language; the catalogue says which.
    const std::string mark = Tr(",");
    // Without a point, as with zero places or an infinite value, the text stays as it is.
    if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, mark);
    return text;
}

std::string MeasuredValueText(double value)
{
    // Below 1e15 a double still holds every whole number exactly.
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15) return Format("%.0f", value);
    return DecimalText(value, 2);
}

} // namespace vorlo
