#include "Engine.h"

#include <cmath>
#include <cstdio>

#include <vantrel/K4V2Constants.h>

#include "../requests/Request.h"
#include "../requests/RequestsServer.h"
#include "../market/MarketData.h"
#include "../server/Support.h"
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

/// The rule of a trade's stop or limit, of a trade on `tradeSide`: on its side
/// of the price the trade closes at, at least the instrument's distance away.
/// `trade` names the trade in the text.
std::string protectionError(const Offer &offer, const std::string &tradeSide, const std::string &type, double rate,
                            const std::string &trade)
{
    const bool stop = type == K4V2::Orders::Stop;
    return distanceError(offer, rate, closePrice(offer, tradeSide), stop == isBuy(tradeSide),
                         std::string("the ") + (stop ? "stop" : "limit") + " of " + trade);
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
        return protectionError(offer, trade->buySell, o.type, o.rate, "trade '" + o.tradeId + "'");
    }
    return "";
}

/// The refusal of an order that names a trade (a close, a stop, a limit; new or
/// edited): the trade is there, of the order's own offer and account, and holds
/// the order's amount. The one check of them all.
std::string tradeError(const Book &book, const Order &o)
{
    const Trade *trade = findTrade(book, o.tradeId);
    if (!trade)
        return "Trade '" + o.tradeId + "' is not found";
    if (trade->offerId != o.offerId || trade->accountId != o.accountId)
        return "Trade '" + o.tradeId + "' is of offer '" + trade->offerId + "' and account '" + trade->accountId +
               "', not of offer '" + o.offerId + "' and account '" + o.accountId + "'";
    if (o.amount > trade->amount)
        return "Amount " + std::to_string(o.amount) + " is more than trade '" + o.tradeId + "' holds (" +
               std::to_string(trade->amount) + ")";
    return "";
}

/// The day and time `seconds` (UTC) as a refusal names them: "Sunday 2024-06-09 21:00".
std::string timeText(long long seconds)
{
    static const char *const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const long long day = dayOfSeconds(seconds);
    const int inDay = static_cast<int>(seconds - day * 86400);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d", inDay / 3600, inDay % 3600 / 60);
    return std::string(days[weekdayFromDays(day)]) + " " + civilText(day, "-") + " " + clock;
}

/// The refusal of an order (new or edited) on an instrument whose market is
/// closed; it says when the market opens.
std::string closedError(const Offer &offer)
{
    if (tradesNow(offer))
        return "";
    std::string text = "The market of " + offer.instrument + " is closed";
    const marketdata::Instrument *instrument = marketdata::findInstrument(offer.instrument);
    const long long opens = instrument ? marketdata::nextOpen(*instrument, clock::nowSeconds()) : 0;
    if (opens > 0)
        text += "; it opens at " + timeText(opens) + " UTC";
    return text;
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

/// The order types this server carries out, as a refusal lists them.
const char *const kCarriedOut = "OM, O, OR, OL, CM, C, CR, CL, SE, LE, E, S and L";

/// The refusal of a market order whose price the trader bounded, at the price
/// `price` it would fill at: O, OL, C and CL fill at their rate or better, OR
/// and CR within RATE_MIN..RATE_MAX (in the instrument's precision). Sets the
/// order's rate or range.
std::string boundError(const requests::Request &r, const Offer &offer, Order &o, double price)
{
    using namespace K4V2::Orders;
    const bool buy = isBuy(o.buySell);
    const long long at = rateUnits(offer, price);
    const std::string quoted = std::string("The ") + (buy ? "ask " : "bid ") + formatRate(price, offer.digits) +
                               " of " + offer.instrument;
    if (o.type == MarketOpen || o.type == OpenLimit || o.type == MarketClose || o.type == CloseLimit)
    {
        o.rate = inPrecision(offer, numberParam(r, P::Rate));
        const long long limit = rateUnits(offer, o.rate);
        if (buy ? at > limit : at < limit)
            return quoted + " is " + (buy ? "above" : "below") + " the rate " + formatRate(o.rate, offer.digits) +
                   " of the order to " + (buy ? "buy" : "sell") + " at that rate or better: it is not filled";
    }
    else if (o.type == MarketOpenRange || o.type == MarketCloseRange)
    {
        o.rateMin = inPrecision(offer, numberParam(r, P::RateMin));
        o.rateMax = inPrecision(offer, numberParam(r, P::RateMax));
        if (at < rateUnits(offer, o.rateMin) || at > rateUnits(offer, o.rateMax))
            return quoted + " is outside the range " + formatRate(o.rateMin, offer.digits) + " to " +
                   formatRate(o.rateMax, offer.digits) + " of the order: it is not filled";
    }
    else
        o.rate = price;
    return "";
}

/// The stop (or limit) given with an opening order for the trade it opens at
/// `openRate` on `side`: RATE_STOP, or a peg (PEG_TYPE_STOP "O" from the open
/// rate or "M" from the price the trade closes at, PEG_OFFSET_STOP in pips).
/// 0 when none is given. The refusal is a separate stop order's.
std::string attachedRate(const requests::Request &r, const Offer &offer, const std::string &side, bool stop,
                         double openRate, double &rate)
{
    const P given = stop ? P::RateStop : P::RateLimit;
    const P pegType = stop ? P::PegTypeStop : P::PegTypeLimit;
    const P pegOffset = stop ? P::PegOffsetStop : P::PegOffsetLimit;
    rate = 0.0;
    if (r.params.count(given))
        rate = inPrecision(offer, numberParam(r, given));
    else if (r.params.count(pegType))
    {
        const double base = textParam(r, pegType) == K4V2::Peg::FromOpen ? openRate : closePrice(offer, side);
        rate = inPrecision(offer, base + numberParam(r, pegOffset) * offer.pointSize);
    }
    else
        return "";
    return protectionError(offer, side, stop ? K4V2::Orders::Stop : K4V2::Orders::Limit, rate,
                           "the trade the order opens");
}

/// Sends the row of a trade whose stop or limit changed.
void tradeChanged(Book &book, Batch &batch, const std::string &tradeId)
{
    if (const Trade *t = findTrade(book, tradeId))
    {
        batch.add(K4VTableUpdateType::Update, K4VTable::Trades, tradeRow(book, *t));
        batch.tradeDone(tradeId);
    }
}

/// Whether `o` is a waiting stop (or limit, as `type`) of trade `tradeId`.
bool protects(const Order &o, const std::string &tradeId, const std::string &type)
{
    return o.tradeId == tradeId && o.type == type && o.status == "W";
}

/// "stop" or "limit", as a text names a trade's order of `type`.
const char *protectionName(const std::string &type) { return type == K4V2::Orders::Stop ? "stop" : "limit"; }

/// The refusal of an order that closes `trade` (a close, a stop or a limit) sent
/// on the trade's own side: each deals on its other side. Empty when it does.
std::string sideError(const Trade &trade, const Order &o)
{
    if (isBuy(o.buySell) != isBuy(trade.buySell))
        return "";
    if (o.type == K4V2::Orders::Stop || o.type == K4V2::Orders::Limit)
        return std::string("A ") + protectionName(o.type) + " of trade '" + o.tradeId + "' must be on its other side";
    return "An order that closes trade '" + o.tradeId + "' must be on its other side";
}

/// The refusal of a stop or limit of `tradeId` (`type`) that would replace one
/// of an OCO group: a group is not changed but by its own orders' edits and
/// deletes. Empty when the trade has none of that type, or a plain one.
std::string replacedLegError(const Book &book, const std::string &tradeId, const std::string &type)
{
    for (const Order &w : book.orders)
        if (protects(w, tradeId, type) && w.contingencyType != 0)
            return std::string("The ") + protectionName(type) + " of trade '" + tradeId + "' is order '" + w.orderId +
                   "' of OCO group '" + w.contingentOrderId + "': a new " + protectionName(type) +
                   " would take it out of its group; edit that order, or delete it first";
    return "";
}

/// Places a waiting stop or limit `o` of its trade. A trade has one stop and
/// one limit: one it had of that type (not of an OCO group: see
/// replacedLegError) is replaced, and leaves as a deleted order does. The
/// trade's row shows the new one.
void placeProtection(Book &book, Batch &batch, const Order &o)
{
    book.orders.push_back(o);
    batch.add(K4VTableUpdateType::Insert, K4VTable::Orders, orderRow(book, o));
    const int replaced = deleteWaiting(
        book, batch, [&](const Order &w) { return w.orderId != o.orderId && protects(w, o.tradeId, o.type); });
    if (!replaced)
        tradeChanged(book, batch, o.tradeId);
}

/// Fills a market order `o` at once (status E, then F) at `price`: opens a
/// trade, or closes its trade.
void fillNow(Book &book, Batch &batch, Order &o, const Offer &offer, double price, double now)
{
    o.status = "E"; // executing
    batch.add(K4VTableUpdateType::Insert, K4VTable::Orders, orderRow(book, o));
    if (o.stage == "C")
        closeTrade(book, batch, o.tradeId, o.amount, o, offer, now);
    else
        openTrade(book, batch, o, offer, price, now);
    o.status = "F";
    o.executionRate = price;
    o.filledAmount = o.amount;
    batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
              deletedRow(book, K4VTable::Orders, o.orderId, orderRow(book, o)));
}

/// One CreateOrder; an order of an OCO group names the group (`group`). With
/// `checkOnly`, an order that waits is checked and not placed.
std::string createOrder(Book &book, Batch &batch, requests::Request &r, std::string &orderId, double now,
                        const std::string &group = "", bool checkOnly = false)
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
    o.orderId = checkOnly ? std::string() : newId(book);
    o.requestId = r.id();
    o.accountId = account->accountId;
    o.offerId = offer->offerId;
    o.buySell = textParam(r, P::BuySell);
    o.type = type;
    o.amount = static_cast<int>(numberParam(r, P::Amount));
    o.time = now;
    o.requestText = textParam(r, P::CustomID);
    if (r.params.count(P::TimeInForce))
        o.timeInForce = textParam(r, P::TimeInForce);
    o.contingentOrderId = group;
    o.contingencyType = group.empty() ? 0 : 1;
    const bool buy = isBuy(o.buySell);

    if (type == TrueMarketOpen || type == MarketOpen || type == MarketOpenRange || type == OpenLimit)
    {
        const double price = buy ? offer->ask : offer->bid;
        std::string refused = boundError(r, *offer, o, price);
        // The stop and limit of the new trade are checked before it opens.
        double stop = 0.0, limit = 0.0;
        if (refused.empty())
            refused = attachedRate(r, *offer, o.buySell, true, price, stop);
        if (refused.empty())
            refused = attachedRate(r, *offer, o.buySell, false, price, limit);
        if (refused.empty())
            refused = marginError(book, o, *offer, price);
        if (!refused.empty())
            return refused;
        fillNow(book, batch, o, *offer, price, now);
        const std::string tradeId = book.trades.back().tradeId;
        for (const auto &rate : {std::make_pair(Stop, stop), std::make_pair(Limit, limit)})
            if (rate.second > 0.0)
            {
                Order p = o;
                p.orderId = newId(book);
                p.type = rate.first;
                p.rate = rate.second;
                p.rateMin = p.rateMax = p.executionRate = 0.0;
                p.filledAmount = 0;
                p.tradeId = tradeId;
                p.stage = "C";
                p.timeInForce = K4V2::TIF::GTC;
                p.buySell = buy ? K4V2::Sell : K4V2::Buy;
                p.status = "W";
                placeProtection(book, batch, p);
            }
        orderId = o.orderId;
        return "";
    }
    if (type == TrueMarketClose || type == MarketClose || type == MarketCloseRange || type == CloseLimit)
    {
        o.tradeId = textParam(r, P::TradeID);
        std::string refused = tradeError(book, o);
        if (refused.empty())
            refused = sideError(*findTrade(book, o.tradeId), o);
        if (!refused.empty())
            return refused;
        o.stage = "C";
        const double price = buy ? offer->ask : offer->bid;
        refused = boundError(r, *offer, o, price);
        if (!refused.empty())
            return refused;
        fillNow(book, batch, o, *offer, price, now);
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
        if (!refused.empty() || checkOnly)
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
        std::string refused = tradeError(book, o);
        if (refused.empty())
            refused = sideError(*findTrade(book, o.tradeId), o);
        if (!refused.empty())
            return refused;
        o.stage = "C";
        o.rate = inPrecision(*offer, numberParam(r, P::Rate));
        refused = rateError(book, *offer, o);
        if (refused.empty())
            refused = replacedLegError(book, o.tradeId, o.type);
        if (!refused.empty() || checkOnly)
            return refused;
        o.status = "W";
        placeProtection(book, batch, o);
        orderId = o.orderId;
        return "";
    }
    return "Orders of type '" + type + "' are not carried out by this server; it carries out " + kCarriedOut;
}

std::string deleteOrder(Book &book, Batch &batch, const std::string &orderId)
{
    for (auto it = book.orders.begin(); it != book.orders.end(); ++it)
        if (it->orderId == orderId)
        {
            if (it->status != "W")
                return "Order '" + orderId + "' is not waiting";
            deleteWaiting(book, batch, [&](const Order &w) { return w.orderId == orderId; });
            return "";
        }
    return "Order '" + orderId + "' is not found";
}

/// One CreateOCO: its orders wait as one group, the fill of one deletes the
/// others (fillReached). Each is checked before any is placed: all of them
/// wait, or none. Two stops (or limits) of one trade would replace each other:
/// such a group is refused.
std::string createOco(Book &book, Batch &batch, requests::Request &request, std::string &orderId, double now)
{
    using namespace K4V2::Orders;
    std::vector<requests::Request *> legs = request.children();
    std::string error;
    std::set<std::pair<std::string, std::string>> protections; // (trade, S or L)
    for (requests::Request *leg : legs)
    {
        const std::string &type = leg->orderType;
        if (error.empty() && type != StopEntry && type != LimitEntry && type != Entry && type != Stop && type != Limit)
            error = "An OCO group holds orders that wait (SE, LE, E, S and L), not an order of type '" + type + "'";
        const std::string tradeId = textParam(*leg, P::TradeID);
        if (error.empty() && (type == Stop || type == Limit) && !protections.insert({tradeId, type}).second)
            error = std::string("An OCO group holds one stop and one limit of a trade at most: its two ") +
                    protectionName(type) + "s of trade '" + tradeId + "' would replace each other";
        std::string none;
        if (error.empty())
            error = createOrder(book, batch, *leg, none, now, "", true);
    }
    const std::string group = error.empty() ? newId(book) : std::string();
    for (requests::Request *leg : legs)
    {
        std::string id;
        if (error.empty())
            error = createOrder(book, batch, *leg, id, now, group);
        if (orderId.empty())
            orderId = id;
        leg->release();
    }
    return error;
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
            // in the same order: the trade, the amount, the market's hours, the rate.
            Order edited = o;
            if (r.params.count(P::Amount))
                edited.amount = static_cast<int>(numberParam(r, P::Amount));
            if (!edited.tradeId.empty())
            {
                const std::string refused = tradeError(book, edited);
                if (!refused.empty())
                    return refused;
            }
            if (r.params.count(P::Amount))
            {
                // A new amount keeps the trading settings' lot and limits.
                const InstrumentTerms terms = termsOf(book, *offer, o.accountId);
                const std::string refused = requests::amountError(
                    edited.amount, o.accountId,
                    requests::AmountLimits{terms.lot, terms.minAmount, terms.maxAmount, terms.lotOf, offer->instrument});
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
            if (!o.tradeId.empty())
                tradeChanged(book, batch, o.tradeId);
            return "";
        }
    return "Order '" + orderId + "' is not found";
}

} // namespace engine

using namespace engine;

std::string tradeRefusal(Book &book, const std::string &tradeId, const std::string &offerId,
                         const std::string &accountId, int amount)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    Order o;
    o.tradeId = tradeId;
    o.offerId = offerId;
    o.accountId = accountId;
    o.amount = amount;
    return tradeError(book, o);
}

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
    else if (command == CreateOCO)
        result.error = createOco(book, batch, request, result.orderId, now);
    else if (command == CreateOTO || command == CreateOTOCO || command == JoinToNewContingencyGroup ||
             command == JoinToExistingContingencyGroup || command == RemoveFromContingencyGroup)
        result.error = "The command " + command + " is not carried out by this server; of the contingent "
                       "commands it carries out CreateOCO (orders that wait, the fill of one deletes the others)";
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
    // A refused order changed nothing (the book's own changes at the clock
    // stay, and are reported).
    result.changes = batch.finish(moved);
    return result;
}

} // namespace trading
} // namespace standin
