/*
 * Maps between UTC instants and wall-clock seconds in the four zone kinds, and parses and formats
 * zone names. offsetAt picks each kind's offset: none for UTC, the stored minutes for a fixed
 * zone, the daylight-saving rules of usEasternDaylight for US Eastern, or localtime_r for the
 * computer's zone. zoneToUtc inverts utcToZone by testing the offsets in force a day either side
 * of the time.
 */
#include "TimeZones.h"

#include <cstdio>
#include <ctime>

#include "../server/Support.h"

namespace standin {

namespace {

constexpr long long kHour = 3600;
constexpr long long kDay = 86400;

/// Day number of the n-th (1-based) Sunday of a month, or of its last when n is 0.
long long sunday(long long year, unsigned month, int n)
{
    if (n > 0)
    {
        const long long first = daysFromCivil(year, month, 1);
        const unsigned wd = weekdayFromDays(first);
        // (7 - wd) % 7 moves forward to the first day whose weekday number is 0. A first of
        // weekday 3 moves 4 days on, and one of weekday 0 stays put; each further n adds a week.
        return first + (7 - wd) % 7 + 7 * (n - 1);
    }
    const long long next = month == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, month + 1, 1);
    const long long last = next - 1;
    return last - weekdayFromDays(last);
}

long long yearOf(long long seconds)
{
    long long days = seconds / kDay;
    // Floor division, so an instant before 1970 falls on the day before: -1 second is day -1, not
    // day 0.
    if (seconds % kDay < 0)
        --days;
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    return year;
}

long long easternOffset(long long utcSeconds)
{
    long long start, end;
    // The year of the standard-time wall clock decides which rules apply.
    if (usEasternDaylight(yearOf(utcSeconds - 5 * kHour), start, end) && utcSeconds >= start &&
        utcSeconds < end)
        return -4 * kHour;
    return -5 * kHour;
}

long long localOffset(long long utcSeconds)
{
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    // If localtime_r fails, the local zone is treated as UTC.
    if (!localtime_r(&t, &local))
        return 0;
    // tm_gmtoff is in seconds east of UTC, the same sign as the offsets used here.
    return local.tm_gmtoff;
}

long long offsetAt(long long utcSeconds, const Zone &zone)
{
    switch (zone.kind)
    {
    case Zone::Kind::Utc:
        return 0;
    case Zone::Kind::Fixed:
        return zone.offsetMinutes * 60LL;
    case Zone::Kind::UsEastern:
        return easternOffset(utcSeconds);
    case Zone::Kind::Local:
        return localOffset(utcSeconds);
    }
    return 0;
}

} // namespace

bool usEasternDaylight(long long year, long long &startUtc, long long &endUtc)
{
    long long startDay, endDay;
    if (year >= 2007)
    {
        startDay = sunday(year, 3, 2);
        endDay = sunday(year, 11, 1);
    }
    else if (year >= 1987)
    {
        startDay = sunday(year, 4, 1);
        endDay = sunday(year, 10, 0);
    }
    else if (year >= 1967)
    {
        startDay = sunday(year, 4, 0);
        endDay = sunday(year, 10, 0);
    }
    else
        return false;
    // 2:00 standard time is 7:00 UTC; 2:00 daylight time is 6:00 UTC.
    startUtc = startDay * kDay + 7 * kHour;
    endUtc = endDay * kDay + 6 * kHour;
    return true;
}

bool Zone::parse(const std::string &text, Zone &zone)
{
    if (text == "UTC")
        zone = Zone{Kind::Utc, 0};
    else if (text == "LOCAL")
        zone = Zone{Kind::Local, 0};
    else if (text == "EST")
        zone = Zone{Kind::UsEastern, 0};
    else
    {
        int hours = 0, minutes = 0;
        char sign = 0, end = 0;
        if (text.size() != 6 ||
            std::sscanf(text.c_str(), "%c%2d:%2d%c", &sign, &hours, &minutes, &end) != 3 ||
            (sign != '+' && sign != '-') || hours > 14 || minutes > 59)
            return false;
        const int offset = hours * 60 + minutes;
        zone = Zone{Kind::Fixed, sign == '-' ? -offset : offset};
    }
    return true;
}

std::string Zone::describe() const
{
    switch (kind)
    {
    case Kind::Utc:
        return "UTC";
    case Kind::Local:
        return "LOCAL";
    case Kind::UsEastern:
        return "EST";
    case Kind::Fixed:
        break;
    }
    char buffer[16];
    // The sign is written separately from the digits: -330 minutes prints as "-05:30".
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return buffer;
}

long long utcToZone(long long utcSeconds, const Zone &zone)
{
    return utcSeconds + offsetAt(utcSeconds, zone);
}

long long zoneToUtc(long long wallSeconds, const Zone &zone)
{
    if (zone.kind == Zone::Kind::Utc || zone.kind == Zone::Kind::Fixed)
        return wallSeconds - offsetAt(0, zone);
    // Try every offset the zone uses around that time; the earliest instant
    // that shows this wall-clock time wins. None does in a skipped hour: then
    // the smaller of the two offsets (standard time) is used.
    const long long before = offsetAt(wallSeconds - kDay, zone);
    const long long after = offsetAt(wallSeconds + kDay, zone);
    long long best = 0;
    bool found = false;
    for (long long offset : {before, after})
    {
        const long long candidate = wallSeconds - offset;
        // For the repeated 01:30 in November, both offsets (-4 h and -5 h) pass this test, and the
        // earlier candidate, the daylight one, wins. For the skipped 02:30 in March, neither
        // offset passes: 06:30 UTC is still standard time and 07:30 UTC is already daylight time.
        if (candidate + offsetAt(candidate, zone) == wallSeconds && (!found || candidate < best))
        {
            best = candidate;
            found = true;
        }
    }
    if (found)
        return best;
    // The skipped 02:30 takes the -5 h offset and so becomes 07:30 UTC.
    return wallSeconds - (before < after ? before : after);
}

} // namespace standin
