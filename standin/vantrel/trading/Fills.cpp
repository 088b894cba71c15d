#include "Engine.h"

#include <algorithm>

#include <vantrel/K4V2Constants.h>

#include "../time/Clock.h"

namespace standin {
namespace trading {
namespace engine {

/// Opens a position from a filled order.
void openTrade(Book &book, Batch &batch, const Order &order, const Offer &offer, double rate, double now)
{
    Trade t;
    t.tradeId = newId(book);
    t.accountId = order.accountId;
    t.offerId = order.offerId;
    t.openOrderId = order.orderId;
    t.openOrderReqId = order.requestId;
    t.openQuoteId = quoteId(offer);
    t.buySell = order.buySell;
    t.amount = order.amount;
    t.openRate = rate;
    t.openTime = now;
    // The open commission is charged at once.
    const double open = charge(book, offer, t.accountId, t.amount, rate, K4VCommissionStage::OpenCommission);
    t.commission = asCost(open);
    if (Account *account = findAccount(book, t.accountId))
        account->balance = toCents(account->balance - open);
    book.trades.push_back(t);
    batch.add(K4VTableUpdateType::Insert, K4VTable::Trades, tradeRow(book, book.trades.back()));
    batch.tradeDone(t.tradeId);
    batch.touchAccount(t.accountId);
    batch.touchOffer(t.offerId);
}

int deleteWaiting(Book &book, Batch &batch, const std::function<bool(const Order &)> &which)
{
    int count = 0;
    std::vector<std::string> trades;
    for (auto it = book.orders.begin(); it != book.orders.end();)
        if (it->status == "W" && which(*it))
        {
            it->status = "C"; // canceled
            if (!it->tradeId.empty() && std::find(trades.begin(), trades.end(), it->tradeId) == trades.end())
                trades.push_back(it->tradeId);
            batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
                      deletedRow(book, K4VTable::Orders, it->orderId, orderRow(book, *it)));
            it = book.orders.erase(it);
            ++count;
        }
        else
            ++it;
    // A trade closed has no row to update (tradeChanged sends none).
    for (const std::string &tradeId : trades)
        tradeChanged(book, batch, tradeId);
    return count;
}

/// Closes `amount` of a position at the current price for the order `order`.
void closeTrade(Book &book, Batch &batch, const std::string &tradeId, int amount, const Order &order,
                const Offer &offer, double now)
{
    auto it = std::find_if(book.trades.begin(), book.trades.end(),
                           [&](const Trade &t) { return t.tradeId == tradeId; });
    if (it == book.trades.end())
        return;
    amount = std::min(amount, it->amount);
    const double rate = closePrice(offer, it->buySell);
    Trade closedPart = *it;
    closedPart.amount = amount;

    ClosedTrade c;
    c.tradeId = it->tradeId;
    c.tradeIdOrigin = it->tradeIdOrigin;
    c.accountId = it->accountId;
    c.offerId = it->offerId;
    c.buySell = it->buySell;
    c.amount = amount;
    c.openRate = it->openRate;
    c.closeRate = rate;
    c.openTime = it->openTime;
    c.closeTime = now;
    c.grossPL = grossPL(book, offer, closedPart);
    c.openOrderId = it->openOrderId;
    c.closeOrderId = order.orderId;
    c.openQuoteId = it->openQuoteId;
    c.closeQuoteId = quoteId(offer);
    c.openOrderReqId = it->openOrderReqId;
    c.closeOrderReqId = order.requestId;
    // The closed part keeps its share of the open commission and of the
    // rollover, both booked already: the whole × amount closed ÷ amount, to the
    // cent, half a cent away from zero (toCents: -0.70 of 20000 closed 11000 is
    // -0.39); the rest keeps what is left of the whole (-0.31), so the two add
    // up to it. It pays the close commission now: from its open to its close
    // the balance moves by its net P/L.
    const double openPart = toCents(it->commission * amount / it->amount);
    const double close = charge(book, offer, it->accountId, amount, rate, K4VCommissionStage::CloseCommission);
    c.commission = toCents(openPart - close);
    c.rollover = toCents(it->rollover * amount / it->amount);

    if (Account *account = findAccount(book, it->accountId))
        account->balance = toCents(account->balance + c.grossPL - close);

    const std::string id = it->tradeId;
    if (amount == it->amount)
    {
        RowPtr last = tradeRow(book, *it);
        book.trades.erase(it);
        batch.add(K4VTableUpdateType::Delete, K4VTable::Trades, deletedRow(book, K4VTable::Trades, id, last));
        // The orders that protected it go with it.
        deleteWaiting(book, batch, [&](const Order &o) { return o.tradeId == id; });
    }
    else
    {
        // As a real server does it: the part closed keeps the trade's id, the
        // rest stays open under a new one, and each names the other (the rest
        // its origin, the part closed what remains). The rest's stop and limit
        // orders go with it, their amounts with the rest's.
        Trade rest = *it;
        rest.tradeId = newId(book);
        rest.tradeIdOrigin = id;
        rest.amount -= amount;
        rest.commission = toCents(it->commission - openPart);
        rest.rollover = toCents(it->rollover - c.rollover);
        c.tradeIdRemain = rest.tradeId;
        const int before = it->amount;
        RowPtr last = tradeRow(book, *it);
        *it = rest;
        batch.add(K4VTableUpdateType::Delete, K4VTable::Trades, deletedRow(book, K4VTable::Trades, id, last));
        batch.add(K4VTableUpdateType::Insert, K4VTable::Trades, tradeRow(book, *it));
        batch.tradeDone(rest.tradeId);
        for (Order &o : book.orders)
            if (o.tradeId == id && o.status == "W")
            {
                o.tradeId = rest.tradeId;
                if ((o.type == K4V2::Orders::Stop || o.type == K4V2::Orders::Limit) &&
                    (o.amount == before || o.amount > rest.amount))
                    o.amount = rest.amount;
                batch.add(K4VTableUpdateType::Update, K4VTable::Orders, orderRow(book, o));
            }
    }
    batch.tradeDone(id);
    book.closedTrades.push_back(c);
    batch.add(K4VTableUpdateType::Insert, K4VTable::ClosedTrades, closedTradeRow(book, book.closedTrades.back()));
    batch.touchAccount(c.accountId);
    batch.touchOffer(c.offerId);
}

int direction(double to, double from) { return to > from ? 1 : to < from ? -1 : 0; }

/// Quotes `o` at `q`, its time `now` unless `q` has one.
void quote(Book &book, Offer &o, const Quote &q, double now, Batch &batch, std::set<std::string> &moved)
{
    const double bid = roundTo(q.bid, o.digits);
    const double ask = roundTo(q.ask, o.digits);
    const double high = q.day ? q.high : std::max(o.high, bid);
    const double low = q.day ? q.low : std::min(o.low, bid);
    o.bidDirection = direction(bid, o.bid);
    o.askDirection = direction(ask, o.ask);
    o.highDirection = direction(high, o.high);
    o.lowDirection = direction(low, o.low);
    o.bid = bid;
    o.ask = ask;
    o.high = high;
    o.low = low;
    o.volume = q.day ? q.volume : o.volume + 1;
    o.time = q.time != 0.0 ? q.time : now;
    o.quotedOpen = tradesNow(o);
    ++o.quoteSerial;
    batch.add(K4VTableUpdateType::Update, K4VTable::Offers, offerRow(book, o));
    moved.insert(o.offerId);
}

/// A message of the dealing desk to the user.
void tell(Book &book, Batch &batch, const std::string &subject, const std::string &text, double now)
{
    Message m;
    m.msgId = newId(book);
    m.from = "Dealing Desk";
    m.subject = subject;
    m.text = text;
    m.time = now;
    m.type = "0";
    m.feature = "0";
    book.messages.push_back(m);
    batch.add(K4VTableUpdateType::Insert, K4VTable::Messages, messageRow(book, book.messages.back()));
}

/// Whether a waiting order is reached by the current price.
bool reached(const Book &book, const Order &o, const Offer &offer)
{
    using namespace K4V2::Orders;
    if (o.type == Stop || o.type == Limit)
    {
        // Protects a trade: the order closes it, on the other side.
        const Trade *trade = findTrade(book, o.tradeId);
        if (!trade)
            return false;
        const double price = closePrice(offer, trade->buySell);
        const bool longTrade = isBuy(trade->buySell);
        if (o.type == Stop)
            return longTrade ? price <= o.rate : price >= o.rate;
        return longTrade ? price >= o.rate : price <= o.rate;
    }
    const bool buy = isBuy(o.buySell);
    const double price = buy ? offer.ask : offer.bid;
    if (o.type == LimitEntry)
        return buy ? price <= o.rate : price >= o.rate;
    if (o.type == StopEntry)
        return buy ? price >= o.rate : price <= o.rate;
    return false;
}

/// Fills the waiting orders the current prices reach, in the order they were placed.
void fillReached(Book &book, Batch &batch, double now)
{
    for (size_t i = 0; i < book.orders.size();)
    {
        Order o = book.orders[i];
        Offer *offer = findOffer(book, o.offerId);
        if (o.status != "W" || !offer || !tradesNow(*offer) || !reached(book, o, *offer))
        {
            ++i;
            continue;
        }
        book.orders.erase(book.orders.begin() + static_cast<long>(i));
        o.status = "F";
        o.time = now;
        std::string refused;
        if (o.stage == "C")
        {
            // Filled at the price the trade closes at, for what it still holds.
            const Trade *trade = findTrade(book, o.tradeId);
            o.executionRate = closePrice(*offer, trade->buySell);
            o.filledAmount = std::min(o.amount, trade->amount);
            closeTrade(book, batch, o.tradeId, o.amount, o, *offer, now);
        }
        else
        {
            const double rate = isBuy(o.buySell) ? offer->ask : offer->bid;
            refused = marginError(book, o, *offer, rate);
            if (refused.empty())
            {
                o.executionRate = rate;
                o.filledAmount = o.amount;
                openTrade(book, batch, o, *offer, rate, now);
            }
            else
                o.status = "R"; // rejected: deleted unfilled
        }
        batch.add(K4VTableUpdateType::Delete, K4VTable::Orders, deletedRow(book, K4VTable::Orders, o.orderId, orderRow(book, o)));
        // The fill of an order of an OCO group deletes the others of the group.
        if (o.status == "F" && o.contingencyType == 1)
            deleteWaiting(book, batch, [&](const Order &w) { return w.contingentOrderId == o.contingentOrderId; });
        // A position that cannot be margined is not opened: the server deletes
        // the order and tells the user why.
        if (!refused.empty())
            tell(book, batch, "Order '" + o.orderId + "' is deleted", refused, now);
        // Filling may have removed orders before index i (a closed trade's
        // protection): start over; filled orders are gone, so this ends.
        i = 0;
    }
}

} // namespace engine

using namespace engine;

Changes setPrice(Book &book, const std::string &instrument, double bid, double ask, bool *quoted)
{
    if (quoted)
        *quoted = false;
    if (bid <= 0.0 || ask < bid)
        return Changes();
    return movePrices(book, [&](const Offer &o, Quote &next) {
        // A closed market's offer stands at its last tick.
        if (o.instrument != instrument || !tradesNow(o))
            return false;
        next.bid = bid;
        next.ask = ask;
        if (quoted)
            *quoted = true;
        return true;
    });
}

Changes stepPrices(Book &book, int steps, int *quoted)
{
    int count = 0;
    Changes changes = movePrices(book, [&](const Offer &o, Quote &next) {
        if (!tradesNow(o))
            return false;
        next.bid = o.bid + steps * o.pointSize;
        next.ask = o.ask + steps * o.pointSize;
        ++count;
        return true;
    });
    if (quoted)
        *quoted = count;
    return changes;
}

Changes movePrices(Book &book, const std::function<bool(const Offer &, Quote &)> &next)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    Batch batch(book);
    std::set<std::string> moved;
    keepUp(book, batch, moved);
    const double now = clock::nowOle();
    for (Offer &o : book.offers)
    {
        Quote q;
        if (next(o, q))
            quote(book, o, q, now, batch, moved);
    }
    if (!moved.empty())
        fillReached(book, batch, now);
    return batch.finish(moved);
}

} // namespace trading
} // namespace standin
