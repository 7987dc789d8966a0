#pragma once
// System time in UTC, in place of GetSystemTime: the calendar fields of the
// desktop record, read from the real-time clock.

#include <cstdint>

namespace platform {

struct SystemTime {
    uint16_t wYear;
    uint16_t wMonth;        // 1..12
    uint16_t wDayOfWeek;    // 0 Sunday .. 6
    uint16_t wDay;          // 1..31
    uint16_t wHour;         // 0..23, UTC
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds; // 0..999
};

// Fills *pTime (Out) with the current UTC time.
void GetSystemTime(SystemTime* pTime);

} // namespace platform
