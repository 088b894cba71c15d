#include "Support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

namespace standin {

namespace {

// The registries are made once and never destroyed: detached session threads
// may still count objects while the process exits.
struct Ledger
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<std::atomic<long long>>> counters;
};
Ledger &theLedger()
{
    static Ledger *ledger = new Ledger();
    return *ledger;
}

struct CallLog
{
    std::mutex mutex;
    std::deque<std::string> entries;
};
CallLog &theLog()
{
    static CallLog *log = new CallLog();
    return *log;
}
constexpr std::size_t kLogCapacity = 4096;

struct Fault
{
    double value;
    int skip;
    int times;
};
struct Faults
{
    std::mutex mutex;
    std::map<std::string, Fault> armed;
};
Faults &theFaults()
{
    static Faults *faults = new Faults();
    return *faults;
}

} // namespace

std::atomic<long long> &ledger::counter(const char *kind)
{
    Ledger &ledger = theLedger();
    std::lock_guard<std::mutex> lock(ledger.mutex);
    auto &slot = ledger.counters[kind];
    if (!slot)
        slot.reset(new std::atomic<long long>(0));
    return *slot;
}

std::string ledger::text()
{
    Ledger &ledger = theLedger();
    std::lock_guard<std::mutex> lock(ledger.mutex);
    std::string out;
    for (const auto &entry : ledger.counters)
        out += entry.first + " " + std::to_string(entry.second->load()) + "\n";
    return out;
}

void calllog::record(const char *operation, const std::vector<std::string> &arguments)
{
    std::string line = operation;
    line += "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        if (i)
            line += ", ";
        line += arguments[i];
    }
    line += ")";
    CallLog &log = theLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.entries.push_back(std::move(line));
    while (log.entries.size() > kLogCapacity)
        log.entries.pop_front();
}

std::string calllog::text()
{
    CallLog &log = theLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    std::string out;
    for (const auto &line : log.entries)
        out += line + "\n";
    return out;
}

void calllog::clear()
{
    CallLog &log = theLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.entries.clear();
}

std::string calllog::str(const char *value)
{
    if (!value)
        return "null";
    return "\"" + std::string(value) + "\"";
}

std::string calllog::num(long long value) { return std::to_string(value); }

std::string calllog::real(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string calllog::ptr(const void *value, const char *word) { return value ? word : "null"; }

void faults::arm(const char *operation, double value, int skip, int times)
{
    if (!operation)
        return;
    Faults &faults = theFaults();
    std::lock_guard<std::mutex> lock(faults.mutex);
    if (times == 0)
        faults.armed.erase(operation);
    else
        faults.armed[operation] = Fault{value, skip < 0 ? 0 : skip, times};
}

void faults::clear()
{
    Faults &faults = theFaults();
    std::lock_guard<std::mutex> lock(faults.mutex);
    faults.armed.clear();
}

bool faults::hit(const char *operation, double *value)
{
    Faults &faults = theFaults();
    std::lock_guard<std::mutex> lock(faults.mutex);
    auto found = faults.armed.find(operation);
    if (found == faults.armed.end())
        return false;
    Fault &fault = found->second;
    if (fault.skip > 0)
    {
        --fault.skip;
        return false;
    }
    if (value)
        *value = fault.value;
    if (fault.times > 0 && --fault.times == 0)
        faults.armed.erase(found);
    return true;
}

const char *StringPool::intern(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTexts.insert(text).first->c_str();
}

int copyOut(const std::string &text, char *buffer, int size, int tooSmall)
{
    const int length = static_cast<int>(text.size());
    if (!buffer)
        return length + 1;
    if (size < length)
        return tooSmall;
    std::memcpy(buffer, text.data(), text.size());
    if (size > length)
        buffer[length] = '\0';
    return length;
}

bool oleInRange(double ole)
{
    // 0100-01-01 to 9999-12-31, the range of OLE automation dates.
    return std::isfinite(ole) && ole >= -657434.0 && ole < 2958466.0;
}

// An OLE date counts whole days from 1899-12-30 with the sign, and the time of
// that day as a fraction that is never negative: -1.25 is 1899-12-29 06:00.
long long oleToSeconds(double ole)
{
    const double wholeDays = std::trunc(ole);
    const long long timeOfDay = std::llround(std::fabs(ole - wholeDays) * 86400.0);
    return (static_cast<long long>(wholeDays) - static_cast<long long>(kOleUnixEpoch)) * 86400 + timeOfDay;
}

double secondsToOle(long long seconds)
{
    // Whole days and the time of day apart keep the seconds exact.
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    const double oleDays = static_cast<double>(days) + kOleUnixEpoch;
    const double fraction = static_cast<double>(rest) / 86400.0;
    return oleDays >= 0.0 ? oleDays + fraction : oleDays - fraction;
}

long long dayOfSeconds(long long seconds)
{
    return seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
}

std::string civilText(long long days, const char *separator)
{
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld%s%02u%s%02u", year, separator, month, separator, day);
    return text;
}

// Civil-calendar arithmetic after Howard Hinnant's public-domain algorithms.
long long daysFromCivil(long long year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long days, long long &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
}

unsigned daysInMonth(long long year, unsigned month)
{
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {

// A decimal figure of a positive double: `count` significant digits, read as
// the whole number `digits` times 10^(exponent - count + 1).
struct Figure
{
    unsigned long long digits = 0;
    int exponent = 0;
    int count = 0;
};

// The figure of `magnitude` (positive, finite) to `count` significant digits
// (at most 17, which a 64-bit whole number holds).
Figure figureOf(double magnitude, int count)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", count - 1, magnitude);
    Figure f;
    f.count = count;
    const char *c = text;
    for (; *c && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9')
            f.digits = f.digits * 10 + static_cast<unsigned>(*c - '0');
    f.exponent = *c == 'e' ? std::atoi(c + 1) : 0;
    return f;
}

// The shortest figure of 15 to 17 significant digits that reads back as
// `magnitude` itself (17 always do).
Figure shortestFigureOf(double magnitude)
{
    for (int count = 15; count < 17; ++count)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.*e", count - 1, magnitude);
        if (std::strtod(text, nullptr) == magnitude)
            return figureOf(magnitude, count);
    }
    return figureOf(magnitude, 17);
}

// The figure in whole units of its `decimals`-th decimal, half a unit away
// from zero.
double unitsOf(const Figure &f, int decimals)
{
    // The figure is f.digits * 10^(exponent - count + 1); in units of the last
    // decimal kept that is f.digits / 10^drop.
    const int drop = f.count - 1 - f.exponent - decimals;
    if (drop > f.count)
        return 0.0; // below a tenth of the last decimal
    unsigned long long unit = 1;
    for (int i = 0; i < drop; ++i)
        unit *= 10;
    if (drop <= 0)
    {
        // No fraction of a unit in the figure: its digits, with -drop zeros
        // (callers keep this below 2^52).
        double units = static_cast<double>(f.digits);
        for (int i = 0; i < -drop; ++i)
            units *= 10.0;
        return units;
    }
    unsigned long long kept = f.digits / unit;
    if ((f.digits % unit) * 2 >= unit)
        ++kept;
    return static_cast<double>(kept);
}

} // namespace

double roundTo(double value, int digits)
{
    static const double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // 2^52: from here on doubles lie more than half a unit apart.
    static const double kWholeOnly = 4503599627370496.0;
    if (!std::isfinite(value) || digits < 0 || digits > 15)
        return value == 0.0 ? 0.0 : value;
    const double scale = kScales[digits];
    const double scaled = std::fabs(value) * scale;
    // From 2^52 units of the last decimal on, doubles lie more than half a unit
    // apart and hold no half to round on: the value is its own rounding.
    if (scaled >= kWholeOnly)
        return value;
    double units;
    if (scaled >= 1e14)
    {
        // The 15 significant digits that decide below reach no further than
        // whole units here: the figure is the shortest that reads back as the
        // value (16 or 17 digits where 15 do not), so that 1234567890123.005,
        // held as the double just below it, is 1234567890123.01.
        units = unitsOf(shortestFigureOf(std::fabs(value)), digits);
    }
    else
    {
        units = std::floor(scaled);
        const double fraction = scaled - units;
        // The 15-digit figure differs from the double by less than 5e-15 of
        // it (and the scaling by less still): clear of the half by more, the
        // double decides.
        if (std::fabs(fraction - 0.5) > scaled * 1e-14)
        {
            if (fraction > 0.5)
                units += 1.0;
        }
        else
        {
            // At the half within a hair: the 15 significant digits decide.
            units = unitsOf(figureOf(std::fabs(value), 15), digits);
        }
    }
    if (units == 0.0)
        return 0.0;
    // units / scale is the double nearest the decimal: both are exact (units is
    // below 2^53), the division rounds once.
    return value < 0.0 ? -units / scale : units / scale;
}

Exact Exact::decimal(double value, int digits)
{
    Exact e;
    e.den = 1;
    for (int i = 0; i < digits; ++i)
        e.den *= 10;
    e.num = static_cast<Int>(std::llround(value * static_cast<double>(e.den)));
    return e;
}

Exact operator*(const Exact &a, const Exact &b)
{
    Exact e;
    e.num = a.num * b.num;
    e.den = a.den * b.den;
    return e;
}

Exact operator/(const Exact &a, const Exact &b)
{
    // A figure divided by nothing is nothing (as a conversion no offer links).
    Exact e;
    if (b.num == 0)
        return e;
    e.num = a.num * b.den;
    e.den = a.den * b.num;
    if (e.den < 0)
    {
        e.num = -e.num;
        e.den = -e.den;
    }
    return e;
}

double toCents(const Exact &value)
{
    const Exact::Int magnitude = (value.num < 0 ? -value.num : value.num) * 100;
    Exact::Int cents = magnitude / value.den;
    if ((magnitude % value.den) * 2 >= value.den)
        ++cents;
    if (cents == 0)
        return 0.0;
    // cents / 100 is the double nearest the decimal (cents is below 2^53 for
    // any figure the server books), the division rounding once, as roundTo.
    const double figure = static_cast<double>(cents) / 100.0;
    return value.num < 0 ? -figure : figure;
}

unsigned weekdayFromDays(long long days)
{
    return static_cast<unsigned>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

} // namespace standin
