/*
 * Reads the computer's local date and packs a date into stamp bytes.
 */
#include "service/calendar.h"

#include <ctime>

namespace vorlo {

CalendarDate LocalDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // std::tm counts months from 0 and years from 1900.
    return CalendarDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

DateStamp StampOf(const CalendarDate& date)
{
    // For 2024 the sum is 2072, whose low byte is 24.
    return DateStamp{static_cast<std::uint8_t>(date.day), static_cast<std::uint8_t>(date.month),
                     static_cast<std::uint8_t>(date.year + 48)};
}

} // namespace vorlo
