/*
 * Takes one reading of the real-time clock and splits it into UTC fields, so the seconds and the
 * milliseconds belong to the same instant.
 */
#include "platform/systime.h"

#include <ctime>

namespace platform {

void GetSystemTime(SystemTime* pTime)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    pTime->wYear = static_cast<uint16_t>(t.tm_year + 1900);
    pTime->wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    pTime->wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    pTime->wDay = static_cast<uint16_t>(t.tm_mday);
    pTime->wHour = static_cast<uint16_t>(t.tm_hour);
    pTime->wMinute = static_cast<uint16_t>(t.tm_min);
    pTime->wSecond = static_cast<uint16_t>(t.tm_sec);
    pTime->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

} // namespace platform
