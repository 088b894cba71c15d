#pragma once

// The trading API's enumerations. Each crosses the library boundary as an
// int-sized value; the enumerators are scoped so that the many short names of the
// different enumerations never collide.

/// The trading tables; Unknown stands for "any table" in column-name lookups.
enum class K4VTable : int
{
    Unknown = -1,
    Offers = 0,
    Accounts = 1,
    Orders = 2,
    Trades = 3,
    ClosedTrades = 4,
    Messages = 5,
    Summary = 6,
};

/// Whether a session receives prices.
enum class K4VPriceUpdateMode : int
{
    Default = 0,
    NoPrice = 1,
};

/// Whether a session uses a table manager.
enum class K4VTableManagerMode : int
{
    No = 0,
    Yes = 1,
};

/// How a chart session relates to the trading session.
enum class K4VChartSessionMode : int
{
    NoChartSession = 0,
    Attached = 1,
    Detached = 2,
};

/// The kind of the logged-in user.
enum class K4VUserKind : int
{
    Undefined = 0,
    Trader = 20,
    Customer = 22,
    Dealer = 24,
    Admin = 26,
};

/// Errors of the report URL query (negative results).
enum class K4VReportUrlError : int
{
    NotSupported = -1,
    TooSmallBuffer = -2,
    NotLogged = -3,
    NoSession = -4,
    NoMemory = -5,
    SsoError = -6,
    NoAuthID = -7,
    NoSubID = -8,
    NoAccID = -9,
};

/// Errors of the session token query (negative results).
enum class K4VTokenError : int
{
    NotSupported = -1,
    TooSmallBuffer = -2,
    NotLogged = -3,
    NoSession = -4,
    SsoError = -5,
};
