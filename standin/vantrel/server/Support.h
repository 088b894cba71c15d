#pragma once

// Bookkeeping of the simulated server that tests read through the control
// surface: live objects per kind, a log of the calls that reached the library,
// operations made to fail on purpose; plus small helpers shared by its parts.

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace standin {

/// Inside a catch (...): true when what was caught is no C++ exception but the
/// unwind that ends the thread (its caller's runtime shutting down, a
/// cancellation), which must be thrown on. The runtime gives such a handler no
/// exception object, so it is told apart by the lack of one (a handler naming its
/// type would bind a reference to nothing).
inline bool threadEnding() noexcept { return !std::current_exception(); }

// --- live objects ------------------------------------------------------------

namespace ledger {
/// The counter of `kind`, created at zero on first use; never goes away.
std::atomic<long long> &counter(const char *kind);
/// "kind count" lines, sorted by kind, every kind ever counted included.
std::string text();
} // namespace ledger

/// Counts one live object of a kind for as long as it exists.
class Tracked
{
public:
    explicit Tracked(const char *kind) : Tracked(ledger::counter(kind)) {}
    /// For a kind whose counter the caller has looked up once already.
    explicit Tracked(std::atomic<long long> &counter) : mCounter(counter) { ++mCounter; }
    ~Tracked() { --mCounter; }
    Tracked(const Tracked &) = delete;
    Tracked &operator=(const Tracked &) = delete;

private:
    std::atomic<long long> &mCounter;
};

// --- call log ----------------------------------------------------------------

namespace calllog {
/// Appends "operation(arg, arg, ...)"; the oldest entries go beyond a few thousand.
void record(const char *operation, const std::vector<std::string> &arguments = {});
/// All entries, one a line.
std::string text();
void clear();

/// Argument renderings: a string in double quotes or null; a number; a pointer
/// argument as the word given for non-null, or null.
std::string str(const char *value);
std::string num(long long value);
std::string real(double value);
std::string ptr(const void *value, const char *word);
} // namespace calllog

// --- faults ------------------------------------------------------------------

namespace faults {
/// Makes `operation` fail `times` times (negative: until cleared) after letting
/// `skip` calls through; what failing means, and what `value` is for, is up to
/// each operation (a getter of an object returns null, a function returning a
/// number returns `value`).
void arm(const char *operation, double value, int skip, int times);
void clear();
/// True when the call of `operation` being made now is to fail; `value` then
/// holds the armed value.
bool hit(const char *operation, double *value = nullptr);
} // namespace faults

// --- strings -----------------------------------------------------------------

/// Owns copies of strings handed out by one object: each distinct text is kept
/// until the pool dies, so a pointer given out stays valid and unchanged.
class StringPool
{
public:
    const char *intern(const std::string &text);

private:
    std::mutex mMutex;
    std::set<std::string> mTexts;
};

/// The text of a possibly null C string.
inline std::string text(const char *value) { return value ? std::string(value) : std::string(); }

/// Two-call copy of a text: a null buffer gives the size a buffer needs (the
/// terminating zero included); a buffer of `size` bytes receives the text and
/// its terminating zero, and the text's length is returned; `tooSmall` when the
/// buffer cannot hold the text.
int copyOut(const std::string &text, char *buffer, int size, int tooSmall);

// --- figures -----------------------------------------------------------------

/// `value` to `digits` decimals (0 to 15), half away from zero, on its decimal
/// figure: the value as its 15 significant digits read, so that 1.005, held as
/// the double just below it, is 1.01, 0.285 is 0.29 and -0.385 is -0.39 (a
/// plain std::round(value * 100) / 100 gives 1.0 and 0.28). From 1e14 units of
/// the last decimal on, where 15 digits reach no fraction of a unit, the figure
/// is the shortest of 15 to 17 digits that reads back as the value
/// (1234567890123.005, held just below, is 1234567890123.01). From 2^52 units
/// on (about 4.5e13 to the cent) doubles lie more than half a unit apart (to
/// no decimals, whole numbers only): they hold no half to round on, and the
/// value is returned as it is. A zero is 0.0, never -0.0. The server's one
/// rounding of figures: money to the cent (toCents), rates to their
/// instrument's digits, points to a tenth.
double roundTo(double value, int digits);
/// `value` to the cent, half a cent away from zero, on its decimal figure
/// (roundTo(value, 2)): up to 2^52 cents (about 4.5e13), the value as it is
/// from there on; a zero is 0.0. What every charge, share and sum of
/// money the server books or shows is rounded by.
inline double toCents(double value) { return roundTo(value, 2); }

/// A figure worked exactly: num / den (den > 0), for money worked out from
/// rates, whose decimal values a double holds only a shade off (0.86818 -
/// 0.86768 is 0.00049999999999994493 in binary).
struct Exact
{
    __extension__ typedef __int128 Int;
    Int num = 0;
    Int den = 1;

    /// A decimal figure held as a double, at `digits` decimals (0 to 15): a
    /// rate at its instrument's digits is its decimal value (1.35435 is
    /// 135435 / 10^5, not the double a shade off it).
    static Exact decimal(double value, int digits);
};
Exact operator*(const Exact &a, const Exact &b);
Exact operator/(const Exact &a, const Exact &b);
/// The exact figure to the cent, half a cent away from zero (169.305 is
/// 169.31): toCents on a figure worked from rates, rounded once; the double of
/// that cent figure, as toCents gives it. A zero is 0.0.
double toCents(const Exact &value);

// --- dates -------------------------------------------------------------------

/// OLE automation dates (days since 1899-12-30) and seconds since 1970-01-01,
/// both read as wall-clock values of whatever zone they belong to.
constexpr double kOleUnixEpoch = 25569.0;
bool oleInRange(double ole);
long long oleToSeconds(double ole);
double secondsToOle(long long seconds);

/// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long daysFromCivil(long long year, unsigned month, unsigned day);
void civilFromDays(long long days, long long &year, unsigned &month, unsigned &day);
/// The days of `month` (1 to 12) of a proleptic Gregorian year.
unsigned daysInMonth(long long year, unsigned month);
/// 0 Sunday to 6 Saturday.
unsigned weekdayFromDays(long long days);
/// The day (since 1970-01-01) that `seconds` falls on.
long long dayOfSeconds(long long seconds);
/// "YYYY<separator>MM<separator>DD" of the day `days` since 1970-01-01.
std::string civilText(long long days, const char *separator);

} // namespace standin
