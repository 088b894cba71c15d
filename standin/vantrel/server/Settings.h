#pragma once

// The simulated server's settings. They are read from STANDIN_* environment
// variables each time a session is created (so a test can change them between
// sessions); every setting has a default.

#include <string>
#include <vector>

#include <vantrel/K4V2Enums.h>

#include "../time/TimeZones.h"

namespace standin {

/// A trading session a connection offers.
struct TradingSessionInfo
{
    std::string id;
    std::string name;
    std::string description;
    bool requiresPin = false;
};

/// A connection name ("Demo", "Real") with the trading sessions behind it; one
/// trading session is chosen without asking, more are offered to the user.
struct ConnectionInfo
{
    std::string name;
    std::vector<TradingSessionInfo> tradingSessions;
};

/// A user the server knows, on the one connection it may log in to.
struct UserInfo
{
    std::string name;
    std::string password;
    std::string connection;
    K4VUserKind kind = K4VUserKind::Trader;
    std::vector<std::string> accounts;
};

struct Settings
{
    std::vector<UserInfo> users;
    std::vector<ConnectionInfo> connections;
    std::string url;       // the server list a login must name
    std::string reportUrl; // base of report URLs; empty: reports not supported
    std::string pin;       // PIN of the trading sessions that need one
    Zone serverZone;       // the SERVER time zone
    bool fixedClock = false;       // the clock is set (STANDIN_SERVER_TIME) ...
    long long clockUtcSeconds = 0; // ... to this time
    bool clockRuns = false;        // and runs on from there (STANDIN_CLOCK=running), else stands still
    unsigned long long seed = 1;   // seed of generated market data
    bool livePrices = true;        // prices move on their own (STANDIN_PRICES=live)

    /// The settings from the environment, defaults for what is unset (or empty,
    /// for the settings read from text); a value that does not parse keeps the
    /// default and says so on a line of standard error.
    static Settings fromEnvironment();

    const UserInfo *findUser(const std::string &name) const;
    const ConnectionInfo *findConnection(const std::string &name) const;
};

} // namespace standin
