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
