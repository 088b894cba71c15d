/*
 * Turns the book's offers, accounts, orders, trades, closed trades, messages and per-offer
 * summaries into table rows. Each fill function writes one record's cells into a RowValues.
 * makeRow then builds either a response row from empty values, or a live row that starts from the
 * last row handed out for the same key, so that its changed cells are reported against that row.
 * book.lastRows holds those last values, keyed by table and record id: liveRow and changedRow
 * replace them and deletedRow drops them, while closed trades and messages are never kept.
 * tableRows locks book.mutex and collects one table's rows, optionally for a single account.
 */
#include "Engine.h"

#include <cmath>
#include <cstdlib>

#include <vantrel/K4V2Constants.h>

#include "../market/MarketData.h"
#include "../rows/Rows.h"
#include "../server/Support.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {
namespace engine {

using rows::RowValues;

// Every offer column is filled from the offer, the book and the clock. Tradability and trading
// status follow tradesNow, and the bid and ask expiry is the quote time plus 60 seconds (60/86400
// of an OLE day).
void fillOffer(RowValues &v, const Book &book, const Offer &o)
{
    const std::string quote = quoteId(o);
    const bool open = tradesNow(o);
    // An offer that trades and was last quoted on an earlier trading day stands
    // at the start of the new one: its range its price, no tick yet.
    const bool newDay = open && marketdata::tradingDay(oleToSeconds(o.time)) < marketdata::tradingDay(clock::nowSeconds());
    // The interest columns are fixed values, chosen only by whether InstrumentType is 1.
    // FractionalPipSize worked through: a pointSize of 0.0001 with 5 digits gives 0.0001 × 100000
    // = 10, and 0.01 with 2 digits gives 1. lround keeps the product from truncating to 9 when it
    // comes out at 9.999….
    v.set("OfferID", o.offerId)
        .set("Instrument", o.instrument)
        .set("QuoteID", quote)
        .set("Bid", o.bid)
        .set("Ask", o.ask)
        .set("Low", newDay ? o.bid : o.low)
        .set("High", newDay ? o.bid : o.high)
        .set("Volume", newDay ? 0 : static_cast<int>(o.volume))
        .setDate("Time", o.time)
        .set("BidTradable", open ? "T" : "N")
        .set("AskTradable", open ? "T" : "N")
        .set("SellInterest", o.instrumentType == 1 ? -0.31 : -1.2)
        .set("BuyInterest", o.instrumentType == 1 ? 0.12 : -2.4)
        .set("ContractCurrency", o.contractCurrency)
        .set("Digits", o.digits)
        .set("PointSize", o.pointSize)
        .set("SubscriptionStatus", K4V2::SubscriptionStatuses::Tradable)
        .set("InstrumentType", o.instrumentType)
        .set("ContractMultiplier", 1)
        .set("TradingStatus", open ? "O" : "C")
        .set("ValueDate", valueDate(clock::nowOle())) // of a deal now
        .set("BidID", "B" + quote)
        .set("AskID", "A" + quote)
        .setDate("BidExpireDate", o.time + 60.0 / 86400.0)
        .setDate("AskExpireDate", o.time + 60.0 / 86400.0)
        .set("DividendSell", 0.0)
        .set("DividendBuy", 0.0)
        .set("PipCost", pipCost(book, o))
        .set("BidChangeDirection", o.bidDirection)
        .set("AskChangeDirection", o.askDirection)
        .set("HiChangeDirection", o.highDirection)
        .set("LowChangeDirection", o.lowDirection)
        .set("DefaultSortOrder", std::atoi(o.offerId.c_str()))
        // How many of the last digit make a point: 10 where prices carry a
        // digit finer than the point (1.08512 of EUR/USD), else 1.
        .set("FractionalPipSize", static_cast<int>(std::lround(o.pointSize * std::pow(10.0, o.digits))));
}

void fillAccount(RowValues &v, const Book &book, const Account &a)
{
    const AccountFigures f = accountFigures(book, a);
    const double equity = f.equity;
    const double usable = f.usable;
    // Truncated toward zero, and 0 when equity is zero or negative. Usable 750 against equity 1000
    // gives 75; usable -50 against equity 1000 gives -5.
    const int usablePct = equity > 0.0 ? static_cast<int>(usable / equity * 100.0) : 0;
    // MarginCallFlag is Y only when usable margin is below zero. DayPL reads 0 while the trading
    // day has turned but the book has taken no change since; otherwise it is equity minus the
    // day-start equity, to the cent. M2MEquity repeats the balance.
    v.set("AccountID", a.accountId)
        .set("AccountName", a.accountName)
        .set("AccountKind", "32")
        .set("Balance", a.balance)
        .set("NonTradeEquity", 0.0)
        .set("M2MEquity", a.balance)
        .set("UsedMargin", f.usedMargin)
        .set("UsedMargin3", f.usedMargin)
        .set("MarginCallFlag", usable < 0.0 ? "Y" : "N")
        .setDate("LastMarginCallDate", 0.0)
        .set("MaintenanceType", "Y")
        .set("AmountLimit", a.maxAmount)
        .set("BaseUnitSize", a.baseUnitSize)
        .set("MaintenanceFlag", false)
        .set("ManagerAccountID", "")
        .set("LeverageProfileID", "LP-50")
        .set("HedgeMarginPCT", a.hedgeMarginPct)
        .set("ATPID", "")
        .set("ARPID", "")
        .set("Equity", equity)
        .set("DayPL", dayTurned(book) ? 0.0 : toCents(equity - a.dayStartEquity))
        .set("UsableMargin", usable)
        .set("GrossPL", f.grossPL)
        .set("UsableMarginInPercentage", usablePct)
        .set("UsableMaintMarginInPercentage", usablePct);
}

void fillOrder(RowValues &v, const Book &book, const Order &o)
{
    // Only the order's own fields vary. Peg, trail, stop, limit and expiry columns are constant
    // zeros or empty strings, OriginAmount repeats Amount, WorkingIndicator is true only for
    // status W, and Side is 1 for a buy and 2 otherwise.
    v.set("OrderID", o.orderId)
        .set("RequestID", o.requestId)
        .set("Rate", o.rate)
        .set("ExecutionRate", o.executionRate)
        .set("RateMin", o.rateMin)
        .set("RateMax", o.rateMax)
        .set("TradeID", o.tradeId)
        .set("AccountID", o.accountId)
        .set("AccountName", accountName(book, o.accountId))
        .set("OfferID", o.offerId)
        .set("NetQuantity", false)
        .set("BuySell", o.buySell)
        .set("Stage", o.stage)
        .set("Type", o.type)
        .set("Status", o.status)
        .setDate("StatusTime", o.time)
        .set("Amount", o.amount)
        .set("Lifetime", 0.0)
        .set("AtMarket", 0.0)
        .set("TrailStep", 0)
        .set("TrailRate", 0.0)
        .set("TimeInForce", o.timeInForce)
        .set("AccountKind", "32")
        .set("RequestTXT", o.requestText)
        .set("ContingentOrderID", o.contingentOrderId)
        .set("ContingencyType", o.contingencyType)
        .set("PrimaryID", "")
        .set("OriginAmount", o.amount)
        .set("FilledAmount", o.filledAmount)
        .set("WorkingIndicator", o.status == "W")
        .set("PegType", "")
        .set("PegOffset", 0.0)
        .set("PegOffsetMin", 0.0)
        .set("PegOffsetMax", 0.0)
        .setDate("ExpireDate", 0.0)
        .set("ValueDate", "")
        .set("Parties", "")
        .set("Side", isBuy(o.buySell) ? 1 : 2)
        .set("Stop", 0.0)
        .set("Limit", 0.0)
        .set("StopOrderID", "")
        .set("LimitOrderID", "")
        .set("TypeStop", 0)
        .set("TypeLimit", 0)
        .set("StopTrailStep", 0)
        .set("StopTrailRate", 0.0);
}

/// The waiting stop and limit orders of a trade.
void protection(const Book &book, const Trade &t, const Order *&stop, const Order *&limit)
{
    // Both are reset first, so a trade without waiting protection leaves them null. When several
    // waiting stops or limits share the trade, the last one in book order wins.
    stop = limit = nullptr;
    for (const Order &o : book.orders)
        if (o.tradeId == t.tradeId && o.status == "W")
        {
            if (o.type == K4V2::Orders::Stop)
                stop = &o;
            else if (o.type == K4V2::Orders::Limit)
                limit = &o;
        }
}

void fillTrade(RowValues &v, const Book &book, const Trade &t)
{
    const Offer *offer = findOffer(book, t.offerId);
    const Order *stop = nullptr, *limit = nullptr;
    protection(book, t, stop, limit);
    // The price the trade would close at for its side. With no offer found, the close and every
    // offer-based column fall back to 0 or an empty string.
    const double close = offer ? closePrice(*offer, t.buySell) : 0.0;
    v.set("TradeID", t.tradeId)
        .set("AccountID", t.accountId)
        .set("AccountName", accountName(book, t.accountId))
        .set("AccountKind", "32")
        .set("OfferID", t.offerId)
        .set("Amount", t.amount)
        .set("BuySell", t.buySell)
        .set("OpenRate", t.openRate)
        .setDate("OpenTime", t.openTime)
        .set("OpenQuoteID", t.openQuoteId)
        .set("OpenOrderID", t.openOrderId)
        .set("OpenOrderReqID", t.openOrderReqId)
        .set("OpenOrderRequestTXT", "")
        .set("Commission", t.commission)
        .set("RolloverInterest", t.rollover)
        .set("TradeIDOrigin", t.tradeIdOrigin)
        .set("UsedMargin", offer ? usedMargin(book, *offer, t) : 0.0)
        .set("ValueDate", valueDate(t.openTime))
        .set("Parties", "")
        .set("Dividends", 0.0)
        .set("PL", offer ? roundTo(plPoints(*offer, t.buySell, t.openRate, close), 1) : 0.0)
        .set("GrossPL", offer ? grossPL(book, *offer, t) : 0.0)
        .set("Close", close)
        .set("Stop", stop ? stop->rate : 0.0)
        .set("Limit", limit ? limit->rate : 0.0)
        .set("StopOrderID", stop ? stop->orderId : std::string())
        .set("LimitOrderID", limit ? limit->orderId : std::string())
        .set("Instrument", offer ? offer->instrument : std::string())
        .set("TrailRate", 0.0)
        .set("TrailStep", 0)
        .set("CloseCommission", offer ? closeCommission(book, *offer, t) : 0.0);
}

void fillClosedTrade(RowValues &v, const Book &book, const ClosedTrade &c)
{
    const Offer *offer = findOffer(book, c.offerId);
    // Points from open to close rate, to one decimal; 0 once the offer is gone from the book.
    const double pl = offer ? roundTo(plPoints(*offer, c.buySell, c.openRate, c.closeRate), 1) : 0.0;
    // NetPL sums gross P/L, commission and rollover, then rounds to the cent: 12.5 + -0.4 + -0.2
    // gives 11.9.
    v.set("TradeID", c.tradeId)
        .set("AccountID", c.accountId)
        .set("AccountName", accountName(book, c.accountId))
        .set("AccountKind", "32")
        .set("OfferID", c.offerId)
        .set("Amount", c.amount)
        .set("BuySell", c.buySell)
        .set("GrossPL", c.grossPL)
        .set("Commission", c.commission)
        .set("RolloverInterest", c.rollover)
        .set("OpenRate", c.openRate)
        .set("OpenQuoteID", c.openQuoteId)
        .setDate("OpenTime", c.openTime)
        .set("OpenOrderID", c.openOrderId)
        .set("OpenOrderReqID", c.openOrderReqId)
        .set("OpenOrderRequestTXT", "")
        .set("OpenOrderParties", "")
        .set("CloseRate", c.closeRate)
        .set("CloseQuoteID", c.closeQuoteId)
        .setDate("CloseTime", c.closeTime)
        .set("CloseOrderID", c.closeOrderId)
        .set("CloseOrderReqID", c.closeOrderReqId)
        .set("CloseOrderRequestTXT", "")
        .set("CloseOrderParties", "")
        .set("TradeIDOrigin", c.tradeIdOrigin)
        .set("TradeIDRemain", c.tradeIdRemain)
        .set("ValueDate", valueDate(c.closeTime))
        .set("Dividends", 0.0)
        .set("PL", pl)
        .set("Instrument", offer ? offer->instrument : std::string())
        .set("NetPL", toCents(c.grossPL + c.commission + c.rollover));
}

void fillMessage(RowValues &v, const Message &m)
{
    v.set("MsgID", m.msgId)
        .setDate("Time", m.time)
        .set("From", m.from)
        .set("Type", m.type)
        .set("Feature", m.feature)
        .set("Text", m.text)
        .set("Subject", m.subject)
        .set("HTMLFragmentFlag", false);
}

bool hasTradesOn(const Book &book, const std::string &offerId)
{
    // Any trade on the offer counts, whatever its account or side. The summary table uses this to
    // list only offers that have open trades.
    for (const Trade &t : book.trades)
        if (t.offerId == offerId)
            return true;
    return false;
}

/// The summary of an offer's open trades. Its money columns are sums of cents
/// (the trades' figures), each summed, then taken to the cent (toCents): a sum
/// of doubles drifts off the cent (-0.2 + -0.4 is -0.6000000000000001).
void fillSummary(RowValues &v, const Book &book, const Offer &o)
{
    // Per-side running totals. The open-rate and pip totals are weighted by amount, so that
    // dividing by the side's amount gives averages weighted by size.
    double buyAmount = 0, sellAmount = 0, buyOpen = 0, sellOpen = 0, buyPL = 0, sellPL = 0;
    double buyPips = 0, sellPips = 0, buyMargin = 0, sellMargin = 0, commission = 0, rollover = 0;
    double closing = 0;
    for (const Trade &t : book.trades)
    {
        if (t.offerId != o.offerId)
            continue;
        const double pl = grossPL(book, o, t);
        const double margin = usedMargin(book, o, t);
        const double pips = plPoints(o, t.buySell, t.openRate, closePrice(o, t.buySell));
        if (isBuy(t.buySell))
        {
            buyAmount += t.amount;
            // Buys of 10000 at 1.1000 and 30000 at 1.1040 sum to 44120, which over 40000 gives a
            // BuyAvgOpen of 1.1030 after rounding to the offer's digits.
            buyOpen += t.openRate * t.amount;
            buyPL += pl;
            // Two buys of 10000 at 12.0 points and 30000 at 4.0 points sum to 240000, and 240000 /
            // 40000 gives a BuyNetPLPip of 6.0.
            buyPips += pips * t.amount;
            buyMargin += margin;
        }
        else
        {
            sellAmount += t.amount;
            sellOpen += t.openRate * t.amount;
            sellPL += pl;
            sellPips += pips * t.amount;
            sellMargin += margin;
        }
        commission += t.commission;
        closing += closeCommission(book, o, t);
        rollover += t.rollover;
    }
    // BuyClose takes the bid and SellClose the ask, the sides each position would close at. Amount
    // is net (buys minus sells). Each side's averages stay 0 when that side has no amount, which
    // avoids a division by zero.
    v.set("OfferID", o.offerId)
        .set("DefaultSortOrder", std::atoi(o.offerId.c_str()))
        .set("Instrument", o.instrument)
        .set("SellNetPL", toCents(sellPL))
        .set("SellNetPLPip", sellAmount > 0 ? roundTo(sellPips / sellAmount, 1) : 0.0)
        .set("SellAmount", sellAmount)
        .set("SellAvgOpen", sellAmount > 0 ? roundTo(sellOpen / sellAmount, o.digits) : 0.0)
        .set("BuyClose", o.bid)
        .set("SellClose", o.ask)
        .set("BuyAvgOpen", buyAmount > 0 ? roundTo(buyOpen / buyAmount, o.digits) : 0.0)
        .set("BuyAmount", buyAmount)
        .set("BuyNetPL", toCents(buyPL))
        .set("BuyNetPLPip", buyAmount > 0 ? roundTo(buyPips / buyAmount, 1) : 0.0)
        .set("Amount", buyAmount - sellAmount)
        .set("GrossPL", toCents(buyPL + sellPL))
        .set("NetPL", toCents(buyPL + sellPL + commission + rollover))
        .set("RolloverInterestSum", toCents(rollover))
        .set("UsedMargin", toCents(buyMargin + sellMargin))
        .set("UsedMarginBuy", toCents(buyMargin))
        .set("UsedMarginSell", toCents(sellMargin))
        .set("Commission", toCents(commission))
        .set("CloseCommission", toCents(closing))
        .set("Dividends", 0.0);
}

// --- rows -------------------------------------------------------------------------

std::string rowKey(K4VTable table, const std::string &key)
{
    // The table's number, a slash, then the record id, so the same id in two tables never shares a
    // kept row.
    return std::to_string(static_cast<int>(table)) + "/" + key;
}

/// Whether the book keeps the last live row of each key of `table` (see
/// Book::lastRows): of the tables a batch's end compares (offers, accounts,
/// trades, summary) and of the orders, whose updates report their changed
/// cells against it; each row goes with its deletion. The closed trades and
/// messages, which only grow, are not kept: a closed trade's row is made anew
/// from the closed trade.
bool keepsRows(K4VTable table)
{
    return table != K4VTable::ClosedTrades && table != K4VTable::Messages;
}

/// A live-table row of `table` for `key`, filled by `fill`, compared with the
/// last one of that key (kept tables) or with `replaced` (the row it replaces,
/// if any, of the others); becomes the last one of a kept table.
template <class Fill>
RowPtr liveRow(Book &book, K4VTable table, const std::string &key, Fill fill, IK4VRow *replaced = nullptr)
{
    if (!keepsRows(table))
    {
        // Unkept tables start from the replaced row's values when one is given, so a closed trade
        // that replaces a row reports its cells against it. Nothing is stored afterwards.
        RowValues v = replaced ? RowValues::of(replaced) : RowValues(table);
        fill(v);
        return adoptRow(v.buildTableRow());
    }
    const std::string k = rowKey(table, key);
    auto last = book.lastRows.find(k);
    // The first row of a key starts from the table's empty values.
    RowValues v = last != book.lastRows.end() ? *last->second : RowValues(table);
    fill(v);
    RowPtr row = adoptRow(v.buildTableRow());
    // Kept as the values of the row handed out, which the next row of the key
    // reports its changed cells against.
    book.lastRows[k] = std::make_shared<RowValues>(RowValues::of(row.get()));
    return row;
}

/// The live-table row of `table` for `key`, filled by `fill`, when its values
/// differ from the last row handed out of that key (which it replaces); null
/// when they do not, or when none was handed out (no table holds the key).
template <class Fill>
RowPtr changedRow(Book &book, K4VTable table, const std::string &key, Fill fill)
{
    auto last = book.lastRows.find(rowKey(table, key));
    // A key with no row handed out has no live table holding it, so there is nothing to update.
    if (last == book.lastRows.end())
        return nullptr;
    RowValues v = *last->second;
    fill(v);
    // Unchanged values give no row and leave the kept values as they were.
    if (!v.changed())
        return nullptr;
    RowPtr row = adoptRow(v.buildTableRow());
    // Replaced in place through the iterator found above, so the key's entry stays the same.
    last->second = std::make_shared<RowValues>(RowValues::of(row.get()));
    return row;
}

/// A response row of `table`.
template <class Fill>
RowPtr responseRow(K4VTable table, Fill fill)
{
    // Response rows always start empty and use buildRow rather than buildTableRow. They never read
    // or write lastRows, so serving a request leaves the live comparison untouched.
    RowValues v(table);
    fill(v);
    return adoptRow(v.buildRow());
}

template <class Fill>
RowPtr makeRow(Book &book, K4VTable table, const std::string &key, bool live, Fill fill)
{
    // live picks the kept path, which records the row as the key's last one; otherwise a response
    // row is built.
    return live ? liveRow(book, table, key, fill) : responseRow(table, fill);
}

RowPtr offerRow(Book &book, const Offer &o, bool live)
{
    return makeRow(book, K4VTable::Offers, o.offerId, live, [&](RowValues &v) { fillOffer(v, book, o); });
}
RowPtr accountRow(Book &book, const Account &a, bool live)
{
    return makeRow(book, K4VTable::Accounts, a.accountId, live, [&](RowValues &v) { fillAccount(v, book, a); });
}
RowPtr orderRow(Book &book, const Order &o, bool live)
{
    return makeRow(book, K4VTable::Orders, o.orderId, live, [&](RowValues &v) { fillOrder(v, book, o); });
}
RowPtr tradeRow(Book &book, const Trade &t, bool live)
{
    return makeRow(book, K4VTable::Trades, t.tradeId, live, [&](RowValues &v) { fillTrade(v, book, t); });
}
RowPtr closedTradeRow(Book &book, const ClosedTrade &c, bool live, const RowPtr &replaced)
{
    auto fill = [&](RowValues &v) { fillClosedTrade(v, book, c); };
    // Closed trades have their own builder because only they pass a replaced row to liveRow.
    return live ? liveRow(book, K4VTable::ClosedTrades, c.tradeId, fill, replaced.get())
                : responseRow(K4VTable::ClosedTrades, fill);
}
RowPtr messageRow(Book &book, const Message &m, bool live)
{
    return makeRow(book, K4VTable::Messages, m.msgId, live, [&](RowValues &v) { fillMessage(v, m); });
}
RowPtr summaryRow(Book &book, const Offer &o, bool live)
{
    return makeRow(book, K4VTable::Summary, o.offerId, live, [&](RowValues &v) { fillSummary(v, book, o); });
}

// Only offers, accounts, trades and summaries have a changed-row form here; each one fills exactly
// as its live counterpart does.
RowPtr changedOfferRow(Book &book, const Offer &o)
{
    return changedRow(book, K4VTable::Offers, o.offerId, [&](RowValues &v) { fillOffer(v, book, o); });
}
RowPtr changedAccountRow(Book &book, const Account &a)
{
    return changedRow(book, K4VTable::Accounts, a.accountId, [&](RowValues &v) { fillAccount(v, book, a); });
}
RowPtr changedTradeRow(Book &book, const Trade &t)
{
    return changedRow(book, K4VTable::Trades, t.tradeId, [&](RowValues &v) { fillTrade(v, book, t); });
}
RowPtr changedSummaryRow(Book &book, const Offer &o)
{
    return changedRow(book, K4VTable::Summary, o.offerId, [&](RowValues &v) { fillSummary(v, book, o); });
}

/// A deleted row: the last row of its key (as it was when deleted), forgotten.
RowPtr deletedRow(Book &book, K4VTable table, const std::string &key, RowPtr fresh)
{
    // Forgetting the key means a later row of it starts from empty values, and changedRow returns
    // null for it until then. The fresh row itself is returned unchanged.
    book.lastRows.erase(rowKey(table, key));
    return fresh;
}

/// The rows of a table, as tableRows (the book locked).
std::vector<RowPtr> rowsOf(Book &book, K4VTable table, bool live, const std::string &account)
{
    std::vector<RowPtr> result;
    // An empty account matches every id. Offers and messages are never filtered, and summary rows
    // cover every offer that has trades on any account.
    auto mine = [&](const std::string &id) { return account.empty() || id == account; };
    switch (table)
    {
    case K4VTable::Offers:
        for (const Offer &o : book.offers)
            result.push_back(offerRow(book, o, live));
        break;
    case K4VTable::Accounts:
        for (const Account &a : book.accounts)
            if (mine(a.accountId))
                result.push_back(accountRow(book, a, live));
        break;
    case K4VTable::Orders:
        for (const Order &o : book.orders)
            if (mine(o.accountId))
                result.push_back(orderRow(book, o, live));
        break;
    case K4VTable::Trades:
        for (const Trade &t : book.trades)
            if (mine(t.accountId))
                result.push_back(tradeRow(book, t, live));
        break;
    case K4VTable::ClosedTrades:
        for (const ClosedTrade &c : book.closedTrades)
            if (mine(c.accountId))
                result.push_back(closedTradeRow(book, c, live));
        break;
    case K4VTable::Messages:
        for (const Message &m : book.messages)
            result.push_back(messageRow(book, m, live));
        break;
    case K4VTable::Summary:
        for (const Offer &o : book.offers)
            if (hasTradesOn(book, o.offerId))
                result.push_back(summaryRow(book, o, live));
        break;
    default:
        break;
    }
    return result;
}

} // namespace engine

using namespace engine;

std::vector<RowPtr> tableRows(Book &book, K4VTable table, bool live, const std::string &account)
{
    // The lock also covers the writes to lastRows that live rows make.
    std::lock_guard<std::mutex> lock(book.mutex);
    return rowsOf(book, table, live, account);
}

} // namespace trading
} // namespace standin
