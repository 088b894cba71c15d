#include "Engine.h"

#include <cmath>
#include <cstdio>

#include <vantrel/K4V2Constants.h>

#include "../requests/Request.h"
#include "../requests/RequestsServer.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {
namespace engine {

using P = K4VRequestParamsEnum;

std::string formatRate(double rate, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, rate);
    return buffer;
}

/// A rate in the instrument's precision: in whole units of its last digit.
long long rateUnits(const Offer &offer, double rate) { return std::llround(rate * std::pow(10.0, offer.digits)); }

/// A rate as the instrument quotes it (its digits).
double inPrecision(const Offer &offer, double rate) { return roundTo(rate, offer.digits); }

/// The refusal of a rate that is not at least the instrument's distance away
/// from `price` (below it or above it), compared in the instrument's
/// precision; the text names the nearest rate accepted, which is accepted.
/// Empty when the rate is accepted. `what` names the order.
std::string distanceError(const Offer &offer, double rate, double price, bool below, const std::string &what)
{
    const long long point = std::llround(offer.pointSize * std::pow(10.0, offer.digits));
    const long long limit = rateUnits(offer, price) + (below ? -1 : 1) * offer.condDist * point;
    const long long given = rateUnits(offer, rate);
    if (below ? given <= limit : given >= limit)
        return "";
    const double scale = std::pow(10.0, offer.digits);
    return "The rate " + formatRate(given / scale, offer.digits) + " of " + what + " must be " +
           (below ? "at or below " : "at or above ") + formatRate(limit / scale, offer.digits);
}

/// The rule of a waiting order's rate, for a new order and an edit alike: an
/// entry order waits on its side of the market (a limit for a better price, a
/// stop for a worse one), a trade's stop and limit on theirs of the price the
/// trade closes at, each at least the instrument's distance away.
std::string rateError(const Book &book, const Offer &offer, const Order &o)
{
    using namespace K4V2::Orders;
    const bool buy = isBuy(o.buySell);
    if (o.type == LimitEntry || o.type == StopEntry)
    {
        const bool limit = o.type == LimitEntry;
        return distanceError(offer, o.rate, buy ? offer.ask : offer.bid, buy == limit,
                             std::string(limit ? "a limit" : "a stop") + " entry order to " + (buy ? "buy" : "sell"));
    }
    if (o.type == Stop || o.type == Limit)
    {
        const Trade *trade = findTrade(book, o.tradeId);
        if (!trade)
            return "Trade '" + o.tradeId + "' is not found";
        const bool longTrade = isBuy(trade->buySell);
        return distanceError(offer, o.rate, closePrice(offer, trade->buySell), (o.type == Stop) == longTrade,
                             std::string("the ") + (o.type == Stop ? "stop" : "limit") + " of trade '" + o.tradeId +
                                 "'");
    }
    return "";
}

/// The refusal of an order (new or edited) on an instrument whose market is closed.
std::string closedError(const Offer &offer)
{
    return tradesNow(offer) ? std::string() : "The market of " + offer.instrument + " is closed";
}

std::string textParam(const requests::Request &r, P param)
{
    auto it = r.params.find(param);
    return it == r.params.end() ? std::string() : it->second.text;
}

double numberParam(const requests::Request &r, P param)
{
    auto it = r.params.find(param);
    if (it == r.params.end())
        return 0.0;
    return it->second.type == requests::ParamValue::Type::Int ? static_cast<double>(it->second.integer)
                                                              : it->second.number;
}

/// One CreateOrder.
std::string createOrder(Book &book, Batch &batch, requests::Request &r, std::string &orderId, double now)
{
    using namespace K4V2::Orders;
    Offer *offer = findOffer(book, textParam(r, P::OfferID));
    Account *account = findAccount(book, textParam(r, P::AccountID));
    if (!offer || !account)
        return "The offer or the account is not found";
    const std::string closed = closedError(*offer);
    if (!closed.empty())
        return closed;
    const std::string &type = r.orderType;
    Order o;
    o.orderId = newId(book);
    o.requestId = r.id();
    o.accountId = account->accountId;
    o.offerId = offer->offerId;
    o.buySell = textParam(r, P::BuySell);
    o.type = type;
    o.amount = static_cast<int>(numberParam(r, P::Amount));
    o.time = now;
    o.requestText = textParam(r, P::CustomID);
    const bool buy = isBuy(o.buySell);

    if (type == TrueMarketOpen || type == MarketOpen || type == MarketOpenRange || type == OpenLimit)
    {
        o.rate = buy ? offer->ask : offer->bid;
        const std::string refused = marginError(book, o, *offer, o.rate);
        if (!refused.empty())
            return refused;
        o.status = "E"; // executing
        batch.add(K4VTableUpdateType::Insert, K4VTable::Orders, orderRow(book, o));
        openTrade(book, batch, o, *offer, o.rate, now);
        o.status = "F";
        batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
                  deletedRow(book, K4VTable::Orders, o.orderId, orderRow(book, o)));
        orderId = o.orderId;
        return "";
    }
    if (type == TrueMarketClose || type == MarketClose || type == MarketCloseRange || type == CloseLimit)
    {
        o.tradeId = textParam(r, P::TradeID);
        const Trade *trade = findTrade(book, o.tradeId);
        if (!trade)
            return "Trade '" + o.tradeId + "' is not found";
        if (trade->offerId != o.offerId || trade->accountId != o.accountId)
            return "Trade '" + o.tradeId + "' is not of that offer and account";
        if (trade->buySell == o.buySell)
            return "An order that closes trade '" + o.tradeId + "' must be on its other side";
        if (o.amount > trade->amount)
            return "Amount " + std::to_string(o.amount) + " is more than trade '" + o.tradeId + "' holds (" +
                   std::to_string(trade->amount) + ")";
        o.stage = "C";
        o.rate = buy ? offer->ask : offer->bid;
        o.status = "E";
        batch.add(K4VTableUpdateType::Insert, K4VTable::Orders, orderRow(book, o));
        closeTrade(book, batch, o.tradeId, o.amount, o, *offer, now);
        o.status = "F";
        batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
                  deletedRow(book, K4VTable::Orders, o.orderId, orderRow(book, o)));
        orderId = o.orderId;
        return "";
    }
    if (type == LimitEntry || type == StopEntry || type == Entry)
    {
        o.rate = inPrecision(*offer, numberParam(r, P::Rate));
        const long long market = rateUnits(*offer, buy ? offer->ask : offer->bid);
        if (type == Entry)
        {
            const long long rate = rateUnits(*offer, o.rate);
            o.type = (buy ? rate < market : rate > market) ? LimitEntry : StopEntry;
        }
        const std::string refused = rateError(book, *offer, o);
        if (!refused.empty())
            return refused;
        o.status = "W";
        book.orders.push_back(o);
        batch.add(K4VTableUpdateType::Insert, K4VTable::Orders, orderRow(book, o));
        orderId = o.orderId;
        return "";
    }
    if (type == Stop || type == Limit)
    {
        o.tradeId = textParam(r, P::TradeID);
        const Trade *trade = findTrade(book, o.tradeId);
        if (!trade)
            return "Trade '" + o.tradeId + "' is not found";
        o.stage = "C";
        o.buySell = isBuy(trade->buySell) ? K4V2::Sell : K4V2::Buy;
        o.amount = trade->amount;
        o.rate = inPrecision(*offer, numberParam(r, P::Rate));
        const std::string refused = rateError(book, *offer, o);
        if (!refused.empty())
            return refused;
        // One stop and one limit a trade: a new one replaces the old.
        for (auto it = book.orders.begin(); it != book.orders.end(); ++it)
            if (it->tradeId == o.tradeId && it->type == type && it->status == "W")
            {
                batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
                          deletedRow(book, K4VTable::Orders, it->orderId, orderRow(book, *it)));
                book.orders.erase(it);
                break;
            }
        o.status = "W";
        book.orders.push_back(o);
        batch.add(K4VTableUpdateType::Insert, K4VTable::Orders, orderRow(book, o));
        for (const Trade &t : book.trades)
            if (t.tradeId == o.tradeId)
                batch.add(K4VTableUpdateType::Update, K4VTable::Trades, tradeRow(book, t));
        batch.tradeDone(o.tradeId);
        orderId = o.orderId;
        return "";
    }
    return "Orders of type '" + type + "' are not carried out by this server";
}

std::string deleteOrder(Book &book, Batch &batch, const std::string &orderId)
{
    for (auto it = book.orders.begin(); it != book.orders.end(); ++it)
        if (it->orderId == orderId)
        {
            if (it->status != "W")
                return "Order '" + orderId + "' is not waiting";
            it->status = "C";
            const std::string tradeId = it->tradeId;
            batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
                      deletedRow(book, K4VTable::Orders, orderId, orderRow(book, *it)));
            book.orders.erase(it);
            for (const Trade &t : book.trades)
                if (!tradeId.empty() && t.tradeId == tradeId)
                {
                    batch.add(K4VTableUpdateType::Update, K4VTable::Trades, tradeRow(book, t));
                    batch.tradeDone(tradeId);
                }
            return "";
        }
    return "Order '" + orderId + "' is not found";
}

std::string editOrder(Book &book, Batch &batch, requests::Request &r, double now)
{
    const std::string orderId = textParam(r, P::OrderID);
    for (Order &o : book.orders)
        if (o.orderId == orderId)
        {
            if (o.status != "W")
                return "Order '" + orderId + "' is not waiting";
            const Offer *offer = findOffer(book, o.offerId);
            if (!offer)
                return "The offer or the account is not found";
            // The order as edited takes the checks of a new order of its kind,
            // in the same order: the amount, the market's hours, the rate.
            Order edited = o;
            if (r.params.count(P::Amount))
            {
                // A new amount keeps the trading settings' lot and limits.
                edited.amount = static_cast<int>(numberParam(r, P::Amount));
                const InstrumentTerms terms = termsOf(book, *offer, o.accountId);
                const std::string refused = requests::amountError(
                    edited.amount, o.accountId, requests::AmountLimits{terms.lot, terms.minAmount, terms.maxAmount});
                if (!refused.empty())
                    return refused;
            }
            const std::string closed = closedError(*offer);
            if (!closed.empty())
                return closed;
            if (r.params.count(P::Rate))
            {
                edited.rate = inPrecision(*offer, numberParam(r, P::Rate));
                const std::string refused = rateError(book, *offer, edited);
                if (!refused.empty())
                    return refused;
            }
            o = edited;
            o.time = now;
            batch.add(K4VTableUpdateType::Update, K4VTable::Orders, orderRow(book, o));
            return "";
        }
    return "Order '" + orderId + "' is not found";
}

} // namespace engine

using namespace engine;

OrderResult executeOrder(Book &book, requests::Request &request)
{
    using namespace K4V2::Commands;
    std::lock_guard<std::mutex> lock(book.mutex);
    OrderResult result;
    Batch batch(book);
    std::set<std::string> moved;
    keepUp(book, batch, moved);
    const double now = clock::nowOle();
    if (!moved.empty())
        fillReached(book, batch, now);
    const std::string &command = request.command;
    if (command == CreateOrder)
        result.error = createOrder(book, batch, request, result.orderId, now);
    else if (command == CreateOCO || command == CreateOTO || command == CreateOTOCO)
    {
        for (requests::Request *child : request.children())
        {
            std::string id;
            if (result.error.empty())
                result.error = createOrder(book, batch, *child, id, now);
            if (result.orderId.empty())
                result.orderId = id;
            child->release();
        }
    }
    else if (command == DeleteOrder)
    {
        result.orderId = textParam(request, P::OrderID);
        result.error = deleteOrder(book, batch, result.orderId);
    }
    else if (command == EditOrder)
    {
        result.orderId = textParam(request, P::OrderID);
        result.error = editOrder(book, batch, request, now);
    }
    // A refused order changed nothing; the orders of a contingent command placed
    // before the refused one stay, and their changes are reported (with the
    // book's own changes at the clock, which stay too).
    result.changes = batch.finish(moved);
    return result;
}

} // namespace trading
} // namespace standin
