#pragma once

// The trading part of the simulated server: the seed of a user's book, the rows
// of the seven tables rendered from it, and a matching engine simple enough to
// stay correct.
//
// Every operation takes the book's mutex itself. An operation that changes the
// book returns the changes as the tables see them, in the order they happened,
// each with a new row (a live-table row, one reference held by the Change); the
// caller hands them to the sessions of the book (see SessionTrading.h publish).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vantrel/IK4VRow.h>
#include <vantrel/K4V2Enums.h>

#include "Model.h"
#include "../server/Settings.h"

namespace standin {
namespace requests {
class Request;
}
namespace trading {

/// A row with one reference, released when the last copy goes.
typedef std::shared_ptr<IK4VRow> RowPtr;
/// Adopts the one reference the caller holds on `row` (null gives an empty pointer).
RowPtr adoptRow(IK4VRow *row);

struct Change
{
    K4VTableUpdateType type;
    K4VTable table;
    RowPtr row;
};
typedef std::vector<Change> Changes;

/// Fills a new book of `user`: the instruments, quoted where the price path of
/// the settings' seed stands at the server clock (market/MarketData.h), the
/// user's accounts, a waiting entry order, open and closed positions, messages.
void seedBook(Book &book, const UserInfo &user, const Settings &settings);
/// Puts a book back to its seed (the quotes: where the path stands now). The
/// changes take live tables that hold the book as it was to the seed, as a
/// fresh load shows it (the order of their rows apart: a row the seed brings
/// back comes at the end): first those of bringing the book to the server
/// clock (see setPrice), then, table by table, the deletions of the rows the
/// seed has not, the updates of those whose key it keeps where a value
/// differs, the insertions of its others.
Changes resetBook(Book &book, const UserInfo &user, const Settings &settings);

/// The rows of a table, in the table's order: response rows (the table's own
/// columns) or live-table rows (with the computed ones). `account` (non-empty)
/// keeps the rows of that account only, where the table has accounts.
std::vector<RowPtr> tableRows(Book &book, K4VTable table, bool tableRows,
                              const std::string &account = std::string());

/// What a sent order did.
struct OrderResult
{
    std::string error; ///< non-empty: refused, nothing changed
    std::string orderId;
    Changes changes;
};

/// Carries out an order request: market orders open or close at the current
/// price (a new position only where the account's usable margin covers it);
/// entry orders wait in the orders table until the price reaches them (one
/// that cannot be margined then is deleted); DeleteOrder and EditOrder change
/// waiting orders, an edit checked as a new order of its kind; CreateOCO places
/// its orders (orders that wait) as one group, all of them or none; the other
/// contingent commands (CreateOTO, CreateOTOCO, joining and leaving a group)
/// are refused. The request was validated by the request side.
OrderResult executeOrder(Book &book, requests::Request &request);

/// The refusal of an order of `amount` of offer `offerId` and account
/// `accountId` that names trade `tradeId` (a close, a stop, a limit), as the
/// engine gives it: the trade is not there, or of another offer or account, or
/// holds less. Empty when the trade takes the order. The request side checks
/// the trade before the amount's limits.
std::string tradeRefusal(Book &book, const std::string &tradeId, const std::string &offerId,
                         const std::string &accountId, int amount);

/// Quotes the instrument at `bid`/`ask` (high and low follow) and fills the
/// waiting orders the new price reaches. An unknown instrument, or one whose
/// market is closed (its offer stands at its last tick), is not quoted;
/// `quoted` (when given) tells whether it was.
///
/// Every operation that changes the book first brings it to the server clock:
/// the turn of the trading day (the accounts' day P/L, the offers' range and
/// count) and the offers of markets that opened or closed since they were
/// quoted (quoted where the price path stands then: at an open, its price at
/// the open). Those changes come with the operation's.
Changes setPrice(Book &book, const std::string &instrument, double bid, double ask, bool *quoted = nullptr);
/// A new quote of an instrument.
struct Quote
{
    double bid = 0.0;
    double ask = 0.0;
    double time = 0.0; ///< OLE date (UTC) of the quote; 0: the server clock
    /// The day's range and tick count come with the quote; else the range
    /// widens to the bid and the count goes up by one.
    bool day = false;
    double high = 0.0;
    double low = 0.0;
    long long volume = 0;
};

/// Moves the price of every instrument whose market trades `steps` points
/// (negative: down), then fills as setPrice; `quoted` (when given) counts them.
Changes stepPrices(Book &book, int steps, int *quoted = nullptr);
/// Quotes each instrument that `next` gives a new quote (returning false leaves
/// it as it is), then fills as setPrice.
Changes movePrices(Book &book, const std::function<bool(const Offer &, Quote &)> &next);

/// Brings the book to the server clock as every change does first (see
/// setPrice): the changes of the day's turn and the markets' opens and closes
/// since its last change. A refresh of the tables takes them before it reads
/// the rows (see SessionTrading.h refreshedRows), so that the sessions' live
/// tables show what the refresh does.
Changes catchUp(Book &book);

/// Gives an account another name (any bytes, as a server may send them); its
/// account row and the rows of its orders, trades and closed trades change. An unknown account
/// changes nothing.
Changes renameAccount(Book &book, const std::string &accountId, const std::string &name);

// --- values the trading settings read ---------------------------------------

struct InstrumentTerms
{
    bool found = false;
    int lot = 1000;
    /// Whose lot it is, as a refusal names it: the instrument's own (not a
    /// currency pair), or empty: the account's.
    std::string lotOf;
    int condDist = 0;
    bool marketOpen = false;
    double marginPerLot = 0.0; ///< in the account's currency
    bool threeLevelMargin = false;
    int minAmount = 0;
    int maxAmount = 0;
};
/// The terms of `instrument` for `account` (the first account when empty or
/// unknown).
InstrumentTerms instrumentTerms(Book &book, const std::string &instrument, const std::string &account);

} // namespace trading
} // namespace standin
