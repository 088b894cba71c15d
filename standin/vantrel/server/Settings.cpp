/*
 * Builds the server's Settings from the process environment and looks users and connections up by
 * name. Two users are always added, a Demo trader and a Real customer, each with one account. The
 * connections are fixed: Demo offers one trading session, and Real offers two, one of them needing
 * a PIN. Names, passwords, accounts, URLs and the PIN come straight from variables or their
 * defaults. The zone, clock, price mode and seed are parsed instead: a value that fails keeps the
 * default, and notParsed reports it on standard error.
 */
#include "Settings.h"

#include <cstdio>
#include <cstdlib>

#include "Support.h"

namespace standin {

namespace {

// A variable that is set but empty returns the empty string, not `fallback`, so callers that want
// empty to mean unset must test for it themselves, as the text settings below do.
std::string setting(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string(fallback);
}

/// Tells, on one line of standard error, that `name` holds `value`, which does
/// not read as `expected`, and that `instead` is used. Without this a mistyped
/// setting would quietly give the default (a clock that follows the computer's,
/// say, with no price moving at a weekend) and nothing would say why.
void notParsed(const char *name, const std::string &value, const char *expected, const char *instead)
{
    // Control bytes are shown as \xHH, a tab as \x09, so a stray newline or escape in the value
    // cannot split or garble the single stderr line; 8 bytes hold the 4 characters and the
    // terminator.
    std::string shown;
    for (const unsigned char c : value)
    {
        if (c < 0x20 || c == 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
        else
            shown += static_cast<char>(c);
    }
    std::fprintf(stderr, "standin: %s=\"%s\" is not %s; using %s instead\n", name, shown.c_str(), expected,
                 instead);
}

/// The number written with exactly `digits` decimal digits at `text[at]`, or -1.
int digitsAt(const std::string &text, std::size_t at, std::size_t digits)
{
    // Both overrunning the text and any non-digit give -1, which every range check in parseUtc
    // then rejects.
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD HH:MM", with a space or a T between
/// date and time, read as UTC.
bool parseUtc(const std::string &text, long long &seconds)
{
    // The length and separator checks come first, so every fixed index read here and by digitsAt
    // lies inside the text.
    if ((text.size() != 16 && text.size() != 19) || text[4] != '-' || text[7] != '-' ||
        (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || (text.size() == 19 && text[16] != ':'))
        return false;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    const int second = text.size() == 19 ? digitsAt(text, 17, 2) : 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    // Checks the day against its month, leap years included, so a 30th of February fails instead
    // of rolling into March.
    if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)))
        return false;
    // Day count times 86400 plus the time of day: one day after the epoch at 01:00 gives 86400 +
    // 3600 = 90000 seconds.
    seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
              hour * 3600LL + minute * 60LL + second;
    return true;
}

} // namespace

Settings Settings::fromEnvironment()
{
    Settings s;

    UserInfo demo;
    demo.name = setting("STANDIN_USER", "demo_user");
    demo.password = setting("STANDIN_PASSWORD", "demo_pass");
    demo.connection = "Demo";
    demo.kind = K4VUserKind::Trader;
    demo.accounts = {setting("STANDIN_ACCOUNT", "01100001")};
    s.users.push_back(demo);

    UserInfo real;
    real.name = setting("STANDIN_REAL_USER", "real_user");
    real.password = setting("STANDIN_REAL_PASSWORD", "real_pass");
    real.connection = "Real";
    real.kind = K4VUserKind::Customer;
    real.accounts = {setting("STANDIN_REAL_ACCOUNT", "02200002")};
    s.users.push_back(real);

    s.connections.push_back(
        ConnectionInfo{"Demo", {TradingSessionInfo{"DEMO", "Demo", "Demo trading session", false}}});
    s.connections.push_back(ConnectionInfo{
        "Real",
        {TradingSessionInfo{"MAIN", "Main", "Main trading session", false},
         TradingSessionInfo{"SECURE", "Secure", "Trading session protected by a PIN", true}}});

    s.url = setting("STANDIN_URL", "https://standin.invalid/Hosts.jsp");
    s.reportUrl = setting("STANDIN_REPORT_URL", "https://standin.invalid/cas");
    s.pin = setting("STANDIN_PIN", "1357");

    // The settings below are read from text; an empty one counts as unset.
    Zone zone;
    const std::string zoneText = setting("STANDIN_SERVER_TZ", "");
    // An empty value parses as "UTC"; if parsing fails, serverZone stays default-constructed.
    if (Zone::parse(zoneText.empty() ? "UTC" : zoneText, zone))
        s.serverZone = zone;
    else
        notParsed("STANDIN_SERVER_TZ", zoneText, "UTC, EST, LOCAL, +HH:MM or -HH:MM", "UTC");

    long long clock;
    const std::string timeText = setting("STANDIN_SERVER_TIME", "");
    // An unset or empty time fails parseUtc without a message and leaves fixedClock false, so the
    // system clock is used.
    if (parseUtc(timeText, clock))
    {
        s.fixedClock = true;
        s.clockUtcSeconds = clock;
    }
    else if (!timeText.empty())
        notParsed("STANDIN_SERVER_TIME", timeText, "a UTC time YYYY-MM-DD HH:MM:SS or YYYY-MM-DD HH:MM",
                  "the system clock");

    const std::string runs = setting("STANDIN_CLOCK", "");
    // Only the exact, case-sensitive words are accepted; anything else leaves clockRuns false.
    if (runs == "fixed" || runs == "running")
        s.clockRuns = runs == "running";
    else if (!runs.empty())
        notParsed("STANDIN_CLOCK", runs, "fixed or running", "fixed");

    const std::string prices = setting("STANDIN_PRICES", "");
    if (prices == "live" || prices == "manual")
        s.livePrices = prices == "live";
    else if (!prices.empty())
        notParsed("STANDIN_PRICES", prices, "live or manual", "live");

    const std::string seed = setting("STANDIN_SEED", "");
    char *end = nullptr;
    const unsigned long long parsed = std::strtoull(seed.c_str(), &end, 10);
    // `*end == '\0'` holds only when strtoull consumed the whole text, so trailing characters such
    // as "12x" are reported instead of read as 12.
    if (!seed.empty() && end && *end == '\0')
        s.seed = parsed;
    else if (!seed.empty())
        notParsed("STANDIN_SEED", seed, "a whole number", "1");
    return s;
}

const UserInfo *Settings::findUser(const std::string &name) const
{
    // The first user with a matching name wins; the pointer refers into `users` and stays valid
    // only while that vector is unchanged.
    for (const auto &user : users)
        if (user.name == name)
            return &user;
    return nullptr;
}

const ConnectionInfo *Settings::findConnection(const std::string &name) const
{
    for (const auto &connection : connections)
        if (connection.name == name)
            return &connection;
    return nullptr;
}

} // namespace standin
