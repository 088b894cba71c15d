#include "Settings.h"

#include <cstdio>
#include <cstdlib>

#include "Support.h"

namespace standin {

namespace {

std::string setting(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string(fallback);
}

/// "YYYY-MM-DD HH:MM:SS" (or with a T) read as UTC.
bool parseUtc(const std::string &text, long long &seconds)
{
    int year, month, day, hour, minute, second;
    char separator, end;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &year, &month, &day, &separator,
                    &hour, &minute, &second, &end) != 7 ||
        (separator != ' ' && separator != 'T') || month < 1 || month > 12 || day < 1 ||
        day > 31 || hour > 23 || minute > 59 || second > 59 || year < 1)
        return false;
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

    Zone zone;
    if (Zone::parse(setting("STANDIN_SERVER_TZ", "UTC"), zone))
        s.serverZone = zone;

    long long clock;
    if (parseUtc(setting("STANDIN_SERVER_TIME", ""), clock))
    {
        s.fixedClock = true;
        s.clockUtcSeconds = clock;
    }
    const std::string runs = setting("STANDIN_CLOCK", "fixed");
    if (runs == "fixed" || runs == "running")
        s.clockRuns = runs == "running";

    const std::string prices = setting("STANDIN_PRICES", "live");
    if (prices == "live" || prices == "manual")
        s.livePrices = prices == "live";

    const std::string seed = setting("STANDIN_SEED", "1");
    char *end = nullptr;
    const unsigned long long parsed = std::strtoull(seed.c_str(), &end, 10);
    if (!seed.empty() && end && *end == '\0')
        s.seed = parsed;
    return s;
}

const UserInfo *Settings::findUser(const std::string &name) const
{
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
