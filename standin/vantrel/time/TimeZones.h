#pragma once

// The time zones the server knows: UTC, the computer's local zone, US Eastern
// time with its daylight-saving rules, and fixed offsets from UTC.

#include <string>

namespace standin {

struct Zone
{
    enum class Kind
    {
        Utc,
        Local,
        UsEastern,
        Fixed,
    };
    Kind kind = Kind::Utc;
    int offsetMinutes = 0; // Fixed only: local = UTC + offset

    /// "UTC", "LOCAL", "EST" (US Eastern), or a fixed offset "+HH:MM" / "-HH:MM";
    /// false (and `zone` untouched) for anything else.
    static bool parse(const std::string &text, Zone &zone);
    std::string describe() const;
};

/// Wall-clock seconds (counted like UTC seconds since 1970) of the instant
/// `utcSeconds` in `zone`.
long long utcToZone(long long utcSeconds, const Zone &zone);

/// The instant (UTC seconds) of the wall-clock time `wallSeconds` in `zone`. A
/// time repeated when the clocks go back is read as the first of the two (still
/// in daylight time); a time skipped when they go forward is read as standard
/// time.
long long zoneToUtc(long long wallSeconds, const Zone &zone);

/// US Eastern daylight time of the year: [start, end) in UTC seconds; false for
/// a year without it. Rules: from 2007 the second Sunday of March to the first
/// Sunday of November; 1987 to 2006 the first Sunday of April to the last Sunday
/// of October; 1967 to 1986 the last Sunday of April to the last Sunday of
/// October; always at 2:00 local time. No daylight time before 1967.
bool usEasternDaylight(long long year, long long &startUtc, long long &endUtc);

} // namespace standin
