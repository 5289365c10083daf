/*
 * Formats a system_clock time as fixed-width UTC text with milliseconds, built from std::chrono
 * calendar types and snprintf.
 */
#include "service/storage/pagetime.h"

#include <cstdio>

namespace zentrana {

std::string PageTimeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor, not a cast, so a time before the epoch still rounds down to the earlier millisecond
    // and day, never toward zero.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    // Only the time of day is left after the day is subtracted; for example 12:00:00.9996 becomes
    // 12:00:00 and 999 ms.
    const hh_mm_ss clock{milliseconds - day};
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

}  // namespace zentrana
