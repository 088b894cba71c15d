#pragma once

// The trading engine's own pieces, shared by its files: lookups in the book
// (Book.cpp), the money of positions: values, margin and commission
// (Money.cpp), the rows the tables show (TableRows.cpp), orders placed and
// checked (Orders.cpp), fills as prices move (Fills.cpp), the trading day and
// the markets' opens (TradingDay.cpp), and the seed of a book (Seed.cpp).
// Every function here expects the book's mutex held by its caller.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <vantrel/K4V2Enums.h>

#include "Market.h"
#include "../server/Support.h"

namespace standin {
namespace rows {
class RowValues;
}
namespace trading {
namespace engine {

// --- the book ------------------------------------------------------------------

/// The item of `items` whose `id` member is `key`, or null.
template <class Items, class Item>
auto findBy(Items &items, std::string Item::*id, const std::string &key) -> decltype(&items.front())
{
    for (auto &item : items)
        if (item.*id == key)
            return &item;
    return nullptr;
}

// Book may be const or not; the result follows it.
template <class B>
auto findOffer(B &book, const std::string &offerId)
{
    return findBy(book.offers, &Offer::offerId, offerId);
}

template <class B>
auto findAccount(B &book, const std::string &accountId)
{
    return findBy(book.accounts, &Account::accountId, accountId);
}

template <class B>
auto findTrade(B &book, const std::string &tradeId)
{
    return findBy(book.trades, &Trade::tradeId, tradeId);
}

std::string accountName(const Book &book, const std::string &accountId);
Offer *findInstrument(Book &book, const std::string &instrument);
/// A new identifier of an order, a trade or a message.
std::string newId(Book &book);
bool isBuy(const std::string &side);
/// The price a position closes at now.
double closePrice(const Offer &o, const std::string &side);
/// How many points a position of `side` opened at `openRate` makes at `close`.
double plPoints(const Offer &o, const std::string &side, double openRate, double close);
std::string quoteId(const Offer &o);
/// Whether the instrument of `o` trades now (the price path's market hours).
bool tradesNow(const Offer &o);
/// The terms of `offer` for `accountId` (the first account when unknown).
InstrumentTerms termsOf(const Book &book, const Offer &offer, const std::string &accountId);

// --- money -----------------------------------------------------------------------

/// How much of `to` one unit of `from` buys at the current mid prices: the
/// decimal mid (bid + ask) / 2 of the currency pair that links them, or one
/// over it (0 when no offer links them); exactly, and as the double nearest it.
Exact exactConversion(const Book &book, const std::string &from, const std::string &to);
double conversion(const Book &book, const std::string &from, const std::string &to);
const std::string &accountCurrency(const Book &book, const std::string &accountId);
/// An amount in the quote currency of `o`, worked exactly, in the account's
/// currency at the exact conversion, to the cent (toCents), rounded once.
double money(const Book &book, const Offer &o, const std::string &accountId, const Exact &quoteAmount);
/// The gross P/L of `amount` of `o` held on `side` from `openRate` to
/// `closeRate`: the rates' decimal values at the instrument's digits, the move
/// times the amount in the account's currency (money), to the cent once.
double grossPL(const Book &book, const Offer &o, const std::string &accountId, const std::string &side, int amount,
               double openRate, double closeRate);
double grossPL(const Book &book, const Offer &o, const Trade &t);
/// The amounts an account holds of an instrument: bought, sold.
typedef std::pair<long long, long long> Sides;
Sides sidesOf(const Book &book, const std::string &offerId, const std::string &accountId);
double marginPerLot(const Book &book, const Offer &o, const std::string &accountId);
double usedMargin(const Book &book, const Offer &o, const Trade &t);
double pipCost(const Book &book, const Offer &o);
double charge(const Book &book, const Offer &o, const std::string &accountId, int amount, double rate,
              K4VCommissionStage stage);
/// A charge as the rows and the balance carry it: a cost is negative; no
/// charge is 0.0, never -0.0.
double asCost(double charged);
double closeCommission(const Book &book, const Offer &o, const Trade &t);
struct AccountFigures
{
    double usedMargin = 0.0; ///< the sum of its trades' margins
    double grossPL = 0.0;
    double equity = 0.0;
    double usable = 0.0; ///< equity less used margin
};
AccountFigures accountFigures(const Book &book, const Account &a);
std::string moneyText(double amount, const std::string &currency);
std::string marginError(Book &book, const Order &order, const Offer &offer, double rate);

// --- the trading day -------------------------------------------------------------

std::string valueDate(double time);
bool dayTurned(const Book &book);
/// The rollover turns in the trading days [from, to) (days since 1970-01-01):
/// those Monday to Friday; a weekend's days are no trading days.
long long rolloverTurns(long long from, long long to);
/// What one turn books for `amount` of `o` held on `side` by the account:
/// the rollover provider's figure for one lot (in the account's currency at
/// the book's rate) × amount ÷ the lot, to the cent (rolloverOfDay).
double rolloverOfTurn(const Book &book, const Offer &o, const std::string &accountId, const std::string &side,
                      int amount);
class Batch;
void keepUp(Book &book, Batch &batch, std::set<std::string> &moved);
/// The changes of catchUp (Market.h), the book locked by the caller.
Changes caughtUp(Book &book);

// --- rows --------------------------------------------------------------------------

bool hasTradesOn(const Book &book, const std::string &offerId);
RowPtr offerRow(Book &book, const Offer &o, bool live = true);
RowPtr accountRow(Book &book, const Account &a, bool live = true);
RowPtr orderRow(Book &book, const Order &o, bool live = true);
RowPtr tradeRow(Book &book, const Trade &t, bool live = true);
/// `replaced` (a live row): the row of the closed trade it replaces, which its
/// changed cells are against (the book keeps no closed trade's row).
RowPtr closedTradeRow(Book &book, const ClosedTrade &c, bool live = true, const RowPtr &replaced = RowPtr());
RowPtr messageRow(Book &book, const Message &m, bool live = true);
RowPtr summaryRow(Book &book, const Offer &o, bool live = true);
RowPtr deletedRow(Book &book, K4VTable table, const std::string &key, RowPtr fresh);
// The live row when its values differ from the last one handed out of its key,
// else null (see Batch::finish).
RowPtr changedOfferRow(Book &book, const Offer &o);
RowPtr changedAccountRow(Book &book, const Account &a);
RowPtr changedTradeRow(Book &book, const Trade &t);
RowPtr changedSummaryRow(Book &book, const Offer &o);
std::vector<RowPtr> rowsOf(Book &book, K4VTable table, bool live, const std::string &account);

// --- fills -------------------------------------------------------------------------

void openTrade(Book &book, Batch &batch, const Order &order, const Offer &offer, double rate, double now);
void closeTrade(Book &book, Batch &batch, const std::string &tradeId, int amount, const Order &order,
                const Offer &offer, double now);
void quote(Book &book, Offer &o, const Quote &q, double now, Batch &batch, std::set<std::string> &moved);
void tell(Book &book, Batch &batch, const std::string &subject, const std::string &text, double now);
void fillReached(Book &book, Batch &batch, double now);

// --- orders ------------------------------------------------------------------------

/// Deletes the waiting orders `which` picks. Every order that goes unfilled
/// goes here, so they all leave alike: deleted by request, replaced by a new
/// stop or limit of its trade, an OCO order whose group another filled, left
/// by a trade that closed. Each leaves with its last row, status C (canceled),
/// in a DELETE; then the rows of the open trades whose stop or limit one was.
/// Returns how many went.
int deleteWaiting(Book &book, Batch &batch, const std::function<bool(const Order &)> &which);

std::string closedError(const Offer &offer);
/// Sends the row of a trade whose stop or limit changed.
void tradeChanged(Book &book, Batch &batch, const std::string &tradeId);

// --- the changes of one operation --------------------------------------------------

/// Collects the changes of one operation and the accounts and offers whose
/// computed rows it touched, which it reports at the end.
class Batch
{
public:
    explicit Batch(Book &book) : mBook(book)
    {
        for (const Offer &o : book.offers)
            if (hasTradesOn(book, o.offerId))
                mHadSummary.insert(o.offerId);
        for (const Trade &t : book.trades)
        {
            Sides &sides = mSides[std::make_pair(t.offerId, t.accountId)];
            (isBuy(t.buySell) ? sides.first : sides.second) += t.amount;
        }
    }

    void add(K4VTableUpdateType type, K4VTable table, RowPtr row)
    {
        mChanges.push_back(Change{type, table, std::move(row)});
    }
    void touchAccount(const std::string &id) { mAccounts.insert(id); }
    void touchOffer(const std::string &id) { mOffers.insert(id); }

    /// The changes, closed by the updates of the touched trades, accounts and
    /// summary rows; then of every other row of those tables and of the offers
    /// whose values the batch changed all the same (a price it is valued
    /// through moved, a later fill hedged it, the day turned): what a table
    /// holds of those equals a fresh load.
    Changes finish(const std::set<std::string> &priceMoved = {})
    {
        for (const Trade &t : mBook.trades)
            if (!mTradesDone.count(t.tradeId) && (priceMoved.count(t.offerId) || marginChanged(t)))
                updated(K4VTable::Trades, tradeRow(mBook, t), t.accountId);
            else
                updated(K4VTable::Trades, changedTradeRow(mBook, t), t.accountId);
        for (const Account &a : mBook.accounts)
            if (mAccounts.count(a.accountId))
                add(K4VTableUpdateType::Update, K4VTable::Accounts, accountRow(mBook, a));
            else
                updated(K4VTable::Accounts, changedAccountRow(mBook, a));
        for (const Offer &o : mBook.offers)
        {
            const bool had = mHadSummary.count(o.offerId) != 0;
            const bool has = hasTradesOn(mBook, o.offerId);
            if (!mOffers.count(o.offerId) && !priceMoved.count(o.offerId))
            {
                if (had && has)
                    updated(K4VTable::Summary, changedSummaryRow(mBook, o));
            }
            else if (has)
                add(had ? K4VTableUpdateType::Update : K4VTableUpdateType::Insert, K4VTable::Summary,
                    summaryRow(mBook, o));
            else if (had)
                add(K4VTableUpdateType::Delete, K4VTable::Summary,
                    deletedRow(mBook, K4VTable::Summary, o.offerId, summaryRow(mBook, o)));
        }
        // An offer quoted in the batch was told before the prices it is valued
        // through (its pip cost) had all moved.
        for (const Offer &o : mBook.offers)
            updated(K4VTable::Offers, changedOfferRow(mBook, o));
        return std::move(mChanges);
    }

    void tradeDone(const std::string &tradeId) { mTradesDone.insert(tradeId); }

private:
    /// Adds the update of `row` (none when null), and that of the row of its
    /// account, if given, at the end.
    void updated(K4VTable table, RowPtr row, const std::string &accountId = std::string())
    {
        if (!row)
            return;
        add(K4VTableUpdateType::Update, table, std::move(row));
        if (!accountId.empty())
            mAccounts.insert(accountId);
    }

    /// Whether a trade's margin changed: its instrument's amounts of its account
    /// changed while both sides held some, before or after (see usedMargin).
    bool marginChanged(const Trade &t) const
    {
        auto found = mSides.find(std::make_pair(t.offerId, t.accountId));
        const Sides before = found == mSides.end() ? Sides() : found->second;
        const Sides after = sidesOf(mBook, t.offerId, t.accountId);
        return before != after && (std::min(before.first, before.second) > 0 || std::min(after.first, after.second) > 0);
    }

    Book &mBook;
    /// Per instrument and account, the amounts held when the batch began.
    std::map<std::pair<std::string, std::string>, Sides> mSides;
    Changes mChanges;
    std::set<std::string> mAccounts;
    std::set<std::string> mOffers;
    std::set<std::string> mHadSummary;
    std::set<std::string> mTradesDone;
};

} // namespace engine
} // namespace trading
} // namespace standin
