// Date utilities of the trading API: OLE Automation dates <-> broken-down time.
//
// An OLE date counts days from 1899-12-30 00:00; its fraction is the time of day.
// Before that day the sign applies to the whole days only and the fraction still
// counts forward from midnight: -1.25 is 1899-12-29 06:00, not 1899-12-28 18:00.
// Times are carried in whole seconds, the split rounding to the nearest second.
// The supported dates are those of years 100 to 9999.

#include <vantrel/CK4VDateUtils.h>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "../server/Support.h"

namespace {

using standin::civilFromDays;
using standin::daysFromCivil;
using standin::daysInMonth;

const int kFirstYear = 100;
const int kLastYear = 9999;
const std::int64_t kSecondsPerDay = 86400;

// When set, both conversions report failure (a test control).
std::atomic<bool> gFailConversions{false};

const std::int64_t kOleEpoch = daysFromCivil(1899, 12, 30);

} // namespace

bool CK4VDateUtils::OleTimeToCTime(double ole, struct tm *t)
{
    if (!t || gFailConversions.load() || !std::isfinite(ole))
        return false;
    // Refuse early what cannot be in range, before any integer conversion.
    if (ole < -700000.0 || ole > 3000000.0)
        return false;

    const double wholeDays = std::trunc(ole);
    const double fraction = std::fabs(ole - wholeDays);
    const std::int64_t seconds =
        static_cast<std::int64_t>(wholeDays) * kSecondsPerDay +
        static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kSecondsPerDay)));

    // Floor division: the calendar day and the second within it.
    std::int64_t dayOffset = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0)
    {
        secondOfDay += kSecondsPerDay;
        --dayOffset;
    }

    const std::int64_t days = kOleEpoch + dayOffset;
    long long year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    if (year < kFirstYear || year > kLastYear)
        return false;

    t->tm_year = static_cast<int>(year - 1900);
    t->tm_mon = static_cast<int>(month) - 1;
    t->tm_mday = static_cast<int>(day);
    t->tm_hour = static_cast<int>(secondOfDay / 3600);
    t->tm_min = static_cast<int>(secondOfDay / 60 % 60);
    t->tm_sec = static_cast<int>(secondOfDay % 60);
    t->tm_wday = static_cast<int>(standin::weekdayFromDays(days));
    t->tm_yday = static_cast<int>(days - daysFromCivil(year, 1, 1));
    t->tm_isdst = 0;
    return true;
}

bool CK4VDateUtils::CTimeToOleTime(const struct tm *t, double *ole)
{
    if (!t || !ole || gFailConversions.load())
        return false;
    const std::int64_t year = static_cast<std::int64_t>(t->tm_year) + 1900;
    if (year < kFirstYear || year > kLastYear)
        return false;
    if (t->tm_mon < 0 || t->tm_mon > 11)
        return false;
    const unsigned month = static_cast<unsigned>(t->tm_mon) + 1;
    if (t->tm_mday < 1 || static_cast<unsigned>(t->tm_mday) > daysInMonth(year, month))
        return false;
    if (t->tm_hour < 0 || t->tm_hour > 23 || t->tm_min < 0 || t->tm_min > 59 || t->tm_sec < 0 ||
        t->tm_sec > 59)
        return false;

    const std::int64_t days =
        daysFromCivil(year, month, static_cast<unsigned>(t->tm_mday)) - kOleEpoch;
    const double fraction =
        static_cast<double>(t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec) /
        static_cast<double>(kSecondsPerDay);
    // Before the epoch the fraction still counts forward within the day.
    *ole = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

/// Test control: while `fail` is non-zero, both conversions report failure.
extern "C" __attribute__((visibility("default"))) void standin_vantrel_failDateConversions(int fail)
{
    gFailConversions.store(fail != 0);
}
