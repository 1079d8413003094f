#pragma once

#include <cstdint>
#include <functional>

namespace vorlo {

struct CalendarDate {
    int day = 1;
    int month = 1;
    int year = 2000;
};

// Where the calibration takes "today" from. The product uses the computer's
// local date; tests fix one.
using DateSource = std::function<CalendarDate()>;

CalendarDate LocalDate();

// The three stamp bytes for EE_FIRST_CAL_DAY, _MONTH and _YEAR; the year cell
// holds the low byte of (year + 48), which is year - 2000 for 2000..2255.
struct DateStamp {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t year = 0;
};
DateStamp StampOf(const CalendarDate& date);

} // namespace vorlo
