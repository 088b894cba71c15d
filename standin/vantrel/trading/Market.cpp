#include "Market.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include <vantrel/K4V2Constants.h>

#include "../market/MarketData.h"
#include "../providers/CommissionsProvider.h"
#include "../requests/Request.h"
#include "../server/Support.h"
#include "../rows/Rows.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {

using rows::RowValues;
using P = K4VRequestParamsEnum;

RowPtr adoptRow(IK4VRow *row)
{
    if (!row)
        return RowPtr();
    return RowPtr(row, [](IK4VRow *r) { r->release(); });
}

namespace {

// --- the seed ------------------------------------------------------------------

/// The trading terms of an instrument the server quotes. Its name, offer id,
/// digits, point, spread and prices are those of the price path
/// (marketdata::instruments()).
struct Terms
{
    const char *name;
    const char *base;
    const char *quote;
    int type;
    int lot;
    double marginPerLot; // in the quote currency
    bool threeLevel;
    int condDist;
};

const Terms kTerms[] = {
    {"EUR/USD", "EUR", "USD", 1, 1000, 33.0, false, 2},
    {"USD/JPY", "USD", "JPY", 1, 1000, 3300.0, false, 2},
    {"GBP/USD", "GBP", "USD", 1, 1000, 38.0, false, 2},
    {"USD/CHF", "USD", "CHF", 1, 1000, 30.0, false, 2},
    {"AUD/USD", "AUD", "USD", 1, 1000, 20.0, false, 2},
    {"XAU/USD", "XAU", "USD", 4, 1, 100.0, true, 50},
    {"EUR/GBP", "EUR", "GBP", 1, 1000, 28.0, false, 2},
    {"USD/CAD", "USD", "CAD", 1, 1000, 45.0, false, 2},
    {"NZD/USD", "NZD", "USD", 1, 1000, 19.0, false, 2},
    {"EUR/JPY", "EUR", "JPY", 1, 1000, 4800.0, false, 3},
    {"GBP/JPY", "GBP", "JPY", 1, 1000, 5600.0, false, 3},
    {"XAG/USD", "XAG", "USD", 4, 50, 60.0, true, 40},
    {"US30", "USD", "USD", 2, 1, 200.0, true, 5},
    {"GER30", "EUR", "EUR", 2, 1, 170.0, true, 20},
};

const Terms *findTerms(const std::string &name)
{
    for (const Terms &terms : kTerms)
        if (name == terms.name)
            return &terms;
    return nullptr;
}

/// Whether the instrument of `o` trades now (the price path's market hours).
bool tradesNow(const Offer &o)
{
    const marketdata::Instrument *i = marketdata::findInstrument(o.instrument);
    return i && marketdata::marketOpen(*i, clock::nowSeconds());
}

/// Quotes `o` where the price path stands at `time`: its last tick (the quote's
/// time), with the trading day's range and tick count so far. Before the path
/// has a tick, at the instrument's base level, at `time`.
void quoteFromPath(Offer &o, const marketdata::Generator &path, const marketdata::Instrument &i, long long time)
{
    o.time = secondsToOle(time);
    o.quotedOpen = marketdata::marketOpen(i, time);
    marketdata::Quote quote;
    if (path.quoteAt(i, time, quote))
    {
        o.time = secondsToOle(quote.tick.time);
        o.bid = quote.tick.bid;
        o.ask = quote.tick.ask;
        o.high = quote.day.bidHigh;
        o.low = quote.day.bidLow;
        o.volume = quote.day.volume;
        return;
    }
    o.bid = marketdata::roundPrice(i, i.basePrice - i.spreadPoints * i.pointSize / 2.0);
    o.ask = marketdata::roundPrice(i, o.bid + i.spreadPoints * i.pointSize);
    o.high = o.low = o.bid;
    o.volume = 0;
}

double roundTo(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

std::string newId(Book &book) { return std::to_string(70000000 + book.nextId++); }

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

std::string accountName(const Book &book, const std::string &accountId)
{
    const Account *a = findAccount(book, accountId);
    return a ? a->accountName : std::string();
}

Offer *findInstrument(Book &book, const std::string &instrument)
{
    for (Offer &o : book.offers)
        if (o.instrument == instrument)
            return &o;
    return nullptr;
}

// --- values ------------------------------------------------------------------------

/// How much of `to` one unit of `from` buys at the current mid prices (0 when no
/// offer links them).
double conversion(const Book &book, const std::string &from, const std::string &to)
{
    if (from == to)
        return 1.0;
    for (const Offer &o : book.offers)
    {
        const double mid = (o.bid + o.ask) / 2.0;
        if (mid <= 0.0 || o.instrumentType != 1)
            continue;
        if (o.contractCurrency == from && o.quoteCurrency == to)
            return mid;
        if (o.contractCurrency == to && o.quoteCurrency == from)
            return 1.0 / mid;
    }
    return 0.0;
}

const std::string &accountCurrency(const Book &book, const std::string &accountId)
{
    static const std::string *usd = new std::string("USD");
    if (const Account *a = findAccount(book, accountId))
        return a->currency;
    return book.accounts.empty() ? *usd : book.accounts.front().currency;
}

bool isBuy(const std::string &side) { return side == K4V2::Buy; }

/// The price a position closes at now.
double closePrice(const Offer &o, const std::string &side) { return isBuy(side) ? o.bid : o.ask; }

double plPoints(const Offer &o, const std::string &side, double openRate, double close)
{
    return (isBuy(side) ? close - openRate : openRate - close) / o.pointSize;
}

double money(const Book &book, const Offer &o, const std::string &accountId, double quoteAmount)
{
    return quoteAmount * conversion(book, o.quoteCurrency, accountCurrency(book, accountId));
}

double grossPL(const Book &book, const Offer &o, const Trade &t)
{
    const double close = closePrice(o, t.buySell);
    return roundTo(money(book, o, t.accountId, (isBuy(t.buySell) ? close - t.openRate : t.openRate - close) * t.amount), 2);
}

/// The amounts an account holds of an instrument: bought, sold.
typedef std::pair<long long, long long> Sides;

Sides sidesOf(const Book &book, const std::string &offerId, const std::string &accountId)
{
    Sides sides;
    for (const Trade &t : book.trades)
        if (t.offerId == offerId && t.accountId == accountId)
            (isBuy(t.buySell) ? sides.first : sides.second) += t.amount;
    return sides;
}

/// The margin of one lot of `o` for the account, in its currency, to the cent:
/// what the trading settings give, and what every trade's margin is made of.
double marginPerLot(const Book &book, const Offer &o, const std::string &accountId)
{
    return roundTo(money(book, o, accountId, o.marginPerLot), 2);
}

/// The margin a trade takes. Where an account holds both sides of an
/// instrument, the hedged amount (the smaller side) takes the account's hedge
/// margin percentage of its margin, on both sides; each trade of a side takes
/// its share of that side's margin.
double usedMargin(const Book &book, const Offer &o, const Trade &t)
{
    const Sides sides = sidesOf(book, t.offerId, t.accountId);
    const long long side = std::max(isBuy(t.buySell) ? sides.first : sides.second, static_cast<long long>(t.amount));
    const long long hedged = std::min(sides.first, sides.second);
    const Account *a = findAccount(book, t.accountId);
    const double pct = a ? a->hedgeMarginPct : 100.0;
    const double share = (static_cast<double>(side - hedged) + hedged * pct / 100.0) / static_cast<double>(side);
    return roundTo(marginPerLot(book, o, t.accountId) * t.amount * share / o.lot, 2);
}

double pipCost(const Book &book, const Offer &o)
{
    const std::string currency = book.accounts.empty() ? "USD" : book.accounts.front().currency;
    return roundTo(o.pointSize * o.lot * conversion(book, o.quoteCurrency, currency), 5);
}

// --- commissions ---------------------------------------------------------------------

/// What the commission rules of the account charge (positive: a cost) for
/// `amount` of `o` dealt at `rate` at `stage`; the commissions provider quotes
/// the same rules.
double charge(const Book &book, const Offer &o, const std::string &accountId, int amount, double rate,
              K4VCommissionStage stage)
{
    const Account *a = findAccount(book, accountId);
    if (!a || amount <= 0)
        return 0.0;
    const double conv = conversion(book, o.quoteCurrency, a->currency);
    // The provider's figure as it computes it (not rounded to the cent).
    return requests::commissionByRules(requests::commissionRulesOf(a->accountId, a->currency), a->accountId,
                                       o.instrument, o.lot, conv > 0.0 ? conv : 1.0, amount, rate, stage);
}

/// What closing the trade at the current price would charge (negative: a cost).
double closeCommission(const Book &book, const Offer &o, const Trade &t)
{
    return -charge(book, o, t.accountId, t.amount, closePrice(o, t.buySell), K4VCommissionStage::CloseCommission);
}

/// The terms of `offer` for `accountId` (the first account when unknown).
InstrumentTerms termsOf(const Book &book, const Offer &offer, const std::string &accountId)
{
    InstrumentTerms terms;
    const Offer *o = &offer;
    const Account *account = findAccount(book, accountId);
    if (!account && !book.accounts.empty())
        account = &book.accounts.front();
    terms.found = true;
    terms.lot = o->lot;
    terms.condDist = o->condDist;
    terms.marketOpen = tradesNow(*o);
    terms.threeLevelMargin = o->threeLevelMargin;
    terms.marginPerLot = account ? marginPerLot(book, *o, account->accountId) : 0.0;
    // An account's limits are in units of a currency pair's lot; other
    // instruments trade from one lot up to a thousand.
    if (o->instrumentType == 1 && account)
    {
        terms.minAmount = std::max(account->minAmount, o->lot);
        terms.maxAmount = account->maxAmount;
    }
    else
    {
        terms.minAmount = o->lot;
        terms.maxAmount = o->lot * 1000;
    }
    return terms;
}

std::string quoteId(const Offer &o) { return "Q" + o.offerId + "-" + std::to_string(o.quoteSerial); }

/// The value date ("YYYYMMDD") of a deal at `time` (an OLE date, UTC): spot, two
/// business days after its trading day, which ends at 21:00 UTC.
std::string valueDate(double time)
{
    long long days = marketdata::tradingDay(oleToSeconds(time));
    // A deal of the weekend belongs to Monday's trading day.
    while (weekdayFromDays(days) == 0 || weekdayFromDays(days) == 6)
        ++days;
    for (int business = 0; business < 2;)
    {
        ++days;
        const unsigned weekday = weekdayFromDays(days);
        if (weekday != 0 && weekday != 6)
            ++business;
    }
    return civilText(days, "");
}

// --- rendering ----------------------------------------------------------------------

/// Whether the trading day has turned (21:00 UTC) since the book last took a
/// change: until its next change (which turns it, see keepUp) it shows the new
/// day as it stands, no price having moved since the turn.
bool dayTurned(const Book &book) { return marketdata::tradingDay(clock::nowSeconds()) != book.tradingDay; }

void fillOffer(RowValues &v, const Book &book, const Offer &o)
{
    const std::string quote = quoteId(o);
    const bool open = tradesNow(o);
    // An offer that trades and was last quoted on an earlier trading day stands
    // at the start of the new one: its range its price, no tick yet.
    const bool newDay = open && marketdata::tradingDay(oleToSeconds(o.time)) < marketdata::tradingDay(clock::nowSeconds());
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

struct AccountFigures
{
    double usedMargin = 0.0; ///< the sum of its trades' margins
    double grossPL = 0.0;
    double equity = 0.0;
    double usable = 0.0; ///< equity less used margin
};

AccountFigures accountFigures(const Book &book, const Account &a)
{
    AccountFigures f;
    for (const Trade &t : book.trades)
    {
        if (t.accountId != a.accountId)
            continue;
        if (const Offer *o = findOffer(book, t.offerId))
        {
            f.usedMargin += usedMargin(book, *o, t);
            f.grossPL += grossPL(book, *o, t);
        }
    }
    f.usedMargin = roundTo(f.usedMargin, 2);
    f.grossPL = roundTo(f.grossPL, 2);
    f.equity = roundTo(a.balance + f.grossPL, 2);
    f.usable = roundTo(f.equity - f.usedMargin, 2);
    return f;
}

void fillAccount(RowValues &v, const Book &book, const Account &a)
{
    const AccountFigures f = accountFigures(book, a);
    const double equity = f.equity;
    const double usable = f.usable;
    const int usablePct = equity > 0.0 ? static_cast<int>(usable / equity * 100.0) : 0;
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
        .set("DayPL", dayTurned(book) ? 0.0 : roundTo(equity - a.dayStartEquity, 2))
        .set("UsableMargin", usable)
        .set("GrossPL", f.grossPL)
        .set("UsableMarginInPercentage", usablePct)
        .set("UsableMaintMarginInPercentage", usablePct);
}

void fillOrder(RowValues &v, const Book &book, const Order &o)
{
    v.set("OrderID", o.orderId)
        .set("RequestID", o.requestId)
        .set("Rate", o.rate)
        .set("ExecutionRate", o.status == "F" ? o.rate : 0.0)
        .set("RateMin", 0.0)
        .set("RateMax", 0.0)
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
        .set("ContingentOrderID", "")
        .set("ContingencyType", 0)
        .set("PrimaryID", "")
        .set("OriginAmount", o.amount)
        .set("FilledAmount", o.status == "F" ? o.amount : 0)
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
        .set("TradeIDOrigin", "")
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
    const double pl = offer ? roundTo(plPoints(*offer, c.buySell, c.openRate, c.closeRate), 1) : 0.0;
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
        .set("TradeIDOrigin", c.tradeId)
        .set("TradeIDRemain", "")
        .set("ValueDate", valueDate(c.closeTime))
        .set("Dividends", 0.0)
        .set("PL", pl)
        .set("Instrument", offer ? offer->instrument : std::string())
        .set("NetPL", roundTo(c.grossPL + c.commission + c.rollover, 2));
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
    for (const Trade &t : book.trades)
        if (t.offerId == offerId)
            return true;
    return false;
}

void fillSummary(RowValues &v, const Book &book, const Offer &o)
{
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
            buyOpen += t.openRate * t.amount;
            buyPL += pl;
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
    v.set("OfferID", o.offerId)
        .set("DefaultSortOrder", std::atoi(o.offerId.c_str()))
        .set("Instrument", o.instrument)
        .set("SellNetPL", roundTo(sellPL, 2))
        .set("SellNetPLPip", sellAmount > 0 ? roundTo(sellPips / sellAmount, 1) : 0.0)
        .set("SellAmount", sellAmount)
        .set("SellAvgOpen", sellAmount > 0 ? roundTo(sellOpen / sellAmount, o.digits) : 0.0)
        .set("BuyClose", o.bid)
        .set("SellClose", o.ask)
        .set("BuyAvgOpen", buyAmount > 0 ? roundTo(buyOpen / buyAmount, o.digits) : 0.0)
        .set("BuyAmount", buyAmount)
        .set("BuyNetPL", roundTo(buyPL, 2))
        .set("BuyNetPLPip", buyAmount > 0 ? roundTo(buyPips / buyAmount, 1) : 0.0)
        .set("Amount", buyAmount - sellAmount)
        .set("GrossPL", roundTo(buyPL + sellPL, 2))
        .set("NetPL", roundTo(buyPL + sellPL + commission + rollover, 2))
        .set("RolloverInterestSum", rollover)
        .set("UsedMargin", roundTo(buyMargin + sellMargin, 2))
        .set("UsedMarginBuy", roundTo(buyMargin, 2))
        .set("UsedMarginSell", roundTo(sellMargin, 2))
        .set("Commission", commission)
        .set("CloseCommission", closing)
        .set("Dividends", 0.0);
}

// --- rows -------------------------------------------------------------------------

std::string rowKey(K4VTable table, const std::string &key)
{
    return std::to_string(static_cast<int>(table)) + "/" + key;
}

/// A live-table row of `table` for `key`, filled by `fill`, compared with the
/// last one of that key; becomes the last one.
template <class Fill>
RowPtr liveRow(Book &book, K4VTable table, const std::string &key, Fill fill)
{
    const std::string k = rowKey(table, key);
    auto last = book.lastRows.find(k);
    RowValues v = last != book.lastRows.end() ? *last->second : RowValues(table);
    fill(v);
    RowPtr row = adoptRow(v.buildTableRow());
    // Kept as the values of the row handed out, which the next row of the key
    // reports its changed cells against.
    book.lastRows[k] = std::make_shared<RowValues>(RowValues::of(row.get()));
    return row;
}

/// A response row of `table`.
template <class Fill>
RowPtr responseRow(K4VTable table, Fill fill)
{
    RowValues v(table);
    fill(v);
    return adoptRow(v.buildRow());
}

template <class Fill>
RowPtr makeRow(Book &book, K4VTable table, const std::string &key, bool live, Fill fill)
{
    return live ? liveRow(book, table, key, fill) : responseRow(table, fill);
}

RowPtr offerRow(Book &book, const Offer &o, bool live = true)
{
    return makeRow(book, K4VTable::Offers, o.offerId, live, [&](RowValues &v) { fillOffer(v, book, o); });
}
RowPtr accountRow(Book &book, const Account &a, bool live = true)
{
    return makeRow(book, K4VTable::Accounts, a.accountId, live, [&](RowValues &v) { fillAccount(v, book, a); });
}
RowPtr orderRow(Book &book, const Order &o, bool live = true)
{
    return makeRow(book, K4VTable::Orders, o.orderId, live, [&](RowValues &v) { fillOrder(v, book, o); });
}
RowPtr tradeRow(Book &book, const Trade &t, bool live = true)
{
    return makeRow(book, K4VTable::Trades, t.tradeId, live, [&](RowValues &v) { fillTrade(v, book, t); });
}
RowPtr closedTradeRow(Book &book, const ClosedTrade &c, bool live = true)
{
    return makeRow(book, K4VTable::ClosedTrades, c.tradeId, live,
                   [&](RowValues &v) { fillClosedTrade(v, book, c); });
}
RowPtr messageRow(Book &book, const Message &m, bool live = true)
{
    return makeRow(book, K4VTable::Messages, m.msgId, live, [&](RowValues &v) { fillMessage(v, m); });
}
RowPtr summaryRow(Book &book, const Offer &o, bool live = true)
{
    return makeRow(book, K4VTable::Summary, o.offerId, live, [&](RowValues &v) { fillSummary(v, book, o); });
}

/// A deleted row: the last row of its key (as it was when deleted), forgotten.
RowPtr deletedRow(Book &book, K4VTable table, const std::string &key, RowPtr fresh)
{
    book.lastRows.erase(rowKey(table, key));
    return fresh;
}

// --- the engine ------------------------------------------------------------------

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
    /// summary rows.
    Changes finish(const std::set<std::string> &priceMoved = {})
    {
        for (const Trade &t : mBook.trades)
            if (!mTradesDone.count(t.tradeId) && (priceMoved.count(t.offerId) || marginChanged(t)))
            {
                add(K4VTableUpdateType::Update, K4VTable::Trades, tradeRow(mBook, t));
                mAccounts.insert(t.accountId);
            }
        for (const Account &a : mBook.accounts)
            if (mAccounts.count(a.accountId))
                add(K4VTableUpdateType::Update, K4VTable::Accounts, accountRow(mBook, a));
        for (const Offer &o : mBook.offers)
        {
            if (!mOffers.count(o.offerId) && !priceMoved.count(o.offerId))
                continue;
            const bool had = mHadSummary.count(o.offerId) != 0;
            const bool has = hasTradesOn(mBook, o.offerId);
            if (has)
                add(had ? K4VTableUpdateType::Update : K4VTableUpdateType::Insert, K4VTable::Summary,
                    summaryRow(mBook, o));
            else if (had)
                add(K4VTableUpdateType::Delete, K4VTable::Summary,
                    deletedRow(mBook, K4VTable::Summary, o.offerId, summaryRow(mBook, o)));
        }
        return std::move(mChanges);
    }

    void tradeDone(const std::string &tradeId) { mTradesDone.insert(tradeId); }

private:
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
    t.commission = -open;
    if (Account *account = findAccount(book, t.accountId))
        account->balance = roundTo(account->balance - open, 2);
    book.trades.push_back(t);
    batch.add(K4VTableUpdateType::Insert, K4VTable::Trades, tradeRow(book, book.trades.back()));
    batch.tradeDone(t.tradeId);
    batch.touchAccount(t.accountId);
    batch.touchOffer(t.offerId);
}

/// Deletes the waiting orders that protect a trade that is gone.
void dropProtection(Book &book, Batch &batch, const std::string &tradeId)
{
    for (auto it = book.orders.begin(); it != book.orders.end();)
        if (it->tradeId == tradeId && it->status == "W")
        {
            it->status = "C"; // canceled
            batch.add(K4VTableUpdateType::Delete, K4VTable::Orders,
                      deletedRow(book, K4VTable::Orders, it->orderId, orderRow(book, *it)));
            it = book.orders.erase(it);
        }
        else
            ++it;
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
    c.tradeId = amount == it->amount ? it->tradeId : newId(book);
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
    // The closed part keeps its share of the open commission (charged at the
    // open) and pays the close commission now.
    const double openPart = it->commission * amount / it->amount;
    const double close = charge(book, offer, it->accountId, amount, rate, K4VCommissionStage::CloseCommission);
    c.commission = openPart - close;
    c.rollover = it->rollover * amount / it->amount;

    if (Account *account = findAccount(book, it->accountId))
        account->balance = roundTo(account->balance + c.grossPL - close + c.rollover, 2);

    const std::string id = it->tradeId;
    if (amount == it->amount)
    {
        RowPtr last = tradeRow(book, *it);
        book.trades.erase(it);
        batch.add(K4VTableUpdateType::Delete, K4VTable::Trades, deletedRow(book, K4VTable::Trades, id, last));
        dropProtection(book, batch, id);
    }
    else
    {
        it->commission -= openPart;
        it->rollover -= c.rollover;
        it->amount -= amount;
        batch.add(K4VTableUpdateType::Update, K4VTable::Trades, tradeRow(book, *it));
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

/// Brings the book to the server clock before it takes a change. At the turn
/// of the trading day (21:00 UTC) the accounts' day P/L starts again from their
/// equity then, and the offers that trade start the new day's range (their
/// price) and count (0). An offer quoted while its market traded that has
/// closed since, or the other way round, or quoted before its market's last
/// open, is quoted where the price path stands now: at the market's open, the
/// path's price at the open, so that no order fills at a price of the closed
/// market. The offers it quotes go to `moved`.
void keepUp(Book &book, Batch &batch, std::set<std::string> &moved)
{
    const long long now = clock::nowSeconds();
    const long long day = marketdata::tradingDay(now);
    const bool turned = day != book.tradingDay;
    if (turned)
    {
        book.tradingDay = day;
        for (Account &a : book.accounts)
        {
            a.dayStartEquity = accountFigures(book, a).equity;
            batch.touchAccount(a.accountId);
        }
    }
    const marketdata::Generator path(book.seed);
    for (Offer &o : book.offers)
    {
        const marketdata::Instrument *i = marketdata::findInstrument(o.instrument);
        if (!i)
            continue;
        const bool open = marketdata::marketOpen(*i, now);
        // Quoted before the market's last open (in the same hour it cannot
        // have been: markets open on the hour).
        const long long quoted = oleToSeconds(o.time);
        const bool beforeOpen =
            open && quoted / 3600 != now / 3600 && quoted < marketdata::openedAt(*i, now);
        marketdata::Quote where;
        Quote next;
        if ((open != o.quotedOpen || beforeOpen) && path.quoteAt(*i, now, where))
        {
            next.bid = where.tick.bid;
            next.ask = where.tick.ask;
            next.time = secondsToOle(where.tick.time);
            next.high = where.day.bidHigh;
            next.low = where.day.bidLow;
            next.volume = where.day.volume;
        }
        else if (turned && open && marketdata::tradingDay(oleToSeconds(o.time)) != day)
        {
            next.bid = o.bid;
            next.ask = o.ask;
            next.time = o.time;
            next.high = next.low = o.bid;
            next.volume = 0;
        }
        else
            continue;
        next.day = true;
        quote(book, o, next, secondsToOle(now), batch, moved);
    }
}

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

std::string moneyText(double amount, const std::string &currency)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", amount);
    return buffer + (" " + currency);
}

/// The refusal of a new position of `order` opened at `rate` that the account
/// cannot margin: what the position takes of the account's usable margin (its
/// margin by the account's hedging rule, its open commission and the spread
/// it opens at) is more than the account has. Empty when it can: no position
/// takes the usable margin below zero.
std::string marginError(Book &book, const Order &order, const Offer &offer, double rate)
{
    Account *account = findAccount(book, order.accountId);
    if (!account)
        return "";
    const double available = accountFigures(book, *account).usable;
    // The account as it would stand with the position.
    Trade t;
    t.accountId = order.accountId;
    t.offerId = order.offerId;
    t.buySell = order.buySell;
    t.amount = order.amount;
    t.openRate = rate;
    const double balance = account->balance;
    account->balance = roundTo(balance - charge(book, offer, t.accountId, t.amount, rate,
                                                K4VCommissionStage::OpenCommission), 2);
    book.trades.push_back(t);
    const double after = accountFigures(book, *account).usable;
    book.trades.pop_back();
    account->balance = balance;
    if (after >= 0.0)
        return "";
    return "The order needs " + moneyText(roundTo(available - after, 2), account->currency) + " of margin; account '" +
           account->accountId + "' has " + moneyText(available, account->currency) + " of usable margin";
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
            closeTrade(book, batch, o.tradeId, o.amount, o, *offer, now);
        }
        else
        {
            const double rate = isBuy(o.buySell) ? offer->ask : offer->bid;
            refused = marginError(book, o, *offer, rate);
            if (refused.empty())
            {
                o.rate = rate;
                openTrade(book, batch, o, *offer, o.rate, now);
            }
            else
                o.status = "R"; // rejected: deleted unfilled
        }
        batch.add(K4VTableUpdateType::Delete, K4VTable::Orders, deletedRow(book, K4VTable::Orders, o.orderId, orderRow(book, o)));
        // A position that cannot be margined is not opened: the server deletes
        // the order and tells the user why.
        if (!refused.empty())
            tell(book, batch, "Order '" + o.orderId + "' is deleted", refused, now);
        // Filling may have removed orders before index i (a closed trade's
        // protection): start over; filled orders are gone, so this ends.
        i = 0;
    }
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

/// The rows of a table, as tableRows (the book locked).
std::vector<RowPtr> rowsOf(Book &book, K4VTable table, bool live, const std::string &account)
{
    std::vector<RowPtr> result;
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

void seed(Book &book, const UserInfo &user, const Settings &settings)
{
    book.offers.clear();
    book.accounts.clear();
    book.orders.clear();
    book.trades.clear();
    book.closedTrades.clear();
    book.messages.clear();
    book.lastRows.clear();
    book.nextId = 1;
    book.seed = settings.seed;
    const long long time = clock::nowSeconds();
    const double now = secondsToOle(time);
    book.tradingDay = marketdata::tradingDay(time);

    // The offers stand where the price path stands at the server clock.
    const marketdata::Generator path(settings.seed);
    for (const marketdata::Instrument &i : marketdata::instruments())
    {
        const Terms *terms = findTerms(i.name);
        if (!terms)
            continue;
        Offer o;
        o.offerId = std::to_string(i.symbolId);
        o.instrument = i.name;
        o.contractCurrency = terms->base;
        o.quoteCurrency = terms->quote;
        o.digits = i.digits;
        o.pointSize = i.pointSize;
        o.instrumentType = terms->type;
        o.lot = terms->lot;
        o.marginPerLot = terms->marginPerLot;
        o.threeLevelMargin = terms->threeLevel;
        o.condDist = terms->condDist;
        quoteFromPath(o, path, i, time);
        book.offers.push_back(o);
    }

    for (const std::string &id : user.accounts)
    {
        Account a;
        a.accountId = id;
        a.accountName = id;
        a.balance = 50000.0;
        a.baseUnitSize = 1000;
        a.minAmount = 1000;
        a.maxAmount = 5000000;
        book.accounts.push_back(a);
    }
    if (book.accounts.empty())
        return;
    const Account &account = book.accounts.front();
    const double start = now - 1.0;

    // Open positions: a long euro and a short yen.
    auto position = [&](const char *offerId, const char *side, int amount, int pointsAway, double time) {
        const Offer &o = *findOffer(book, offerId);
        Trade t;
        t.tradeId = newId(book);
        t.accountId = account.accountId;
        t.offerId = o.offerId;
        t.openOrderId = newId(book);
        t.openOrderReqId = "seed-" + t.openOrderId;
        t.openQuoteId = "Q" + o.offerId + "-" + t.openOrderId;
        t.buySell = side;
        t.amount = amount;
        t.openRate = roundTo((isBuy(side) ? o.ask : o.bid) + pointsAway * o.pointSize, o.digits);
        t.openTime = time;
        t.commission = -charge(book, o, t.accountId, amount, t.openRate, K4VCommissionStage::OpenCommission);
        t.rollover = -0.35;
        book.trades.push_back(t);
    };
    position("1", K4V2::Buy, 10000, -12, start + 0.2);
    position("2", K4V2::Sell, 20000, 8, start + 0.3);

    // A waiting limit entry order to buy gold well below the market.
    {
        const Offer &gold = *findOffer(book, "6");
        Order o;
        o.orderId = newId(book);
        o.requestId = "seed-" + o.orderId;
        o.accountId = account.accountId;
        o.offerId = gold.offerId;
        o.buySell = K4V2::Buy;
        o.type = K4V2::Orders::LimitEntry;
        o.status = "W";
        o.amount = 2;
        o.rate = roundTo(gold.ask - 1500 * gold.pointSize, gold.digits);
        o.time = start + 0.4;
        book.orders.push_back(o);
    }

    // Closed positions of the day before.
    auto closed = [&](const char *offerId, const char *side, int amount, int openAway, int closeAway, double time) {
        const Offer &o = *findOffer(book, offerId);
        ClosedTrade c;
        c.tradeId = newId(book);
        c.accountId = account.accountId;
        c.offerId = o.offerId;
        c.buySell = side;
        c.amount = amount;
        c.openRate = roundTo(o.bid + openAway * o.pointSize, o.digits);
        c.closeRate = roundTo(o.bid + closeAway * o.pointSize, o.digits);
        c.openTime = time;
        c.closeTime = time + 0.1;
        c.openOrderId = newId(book);
        c.closeOrderId = newId(book);
        c.openQuoteId = "Q" + o.offerId + "-" + c.openOrderId;
        c.closeQuoteId = "Q" + o.offerId + "-" + c.closeOrderId;
        c.openOrderReqId = "seed-" + c.openOrderId;
        c.closeOrderReqId = "seed-" + c.closeOrderId;
        c.commission = -charge(book, o, c.accountId, amount, c.openRate, K4VCommissionStage::OpenCommission) -
                       charge(book, o, c.accountId, amount, c.closeRate, K4VCommissionStage::CloseCommission);
        Trade asTrade;
        asTrade.accountId = c.accountId;
        asTrade.buySell = side;
        asTrade.amount = amount;
        asTrade.openRate = c.openRate;
        const double move = isBuy(side) ? c.closeRate - c.openRate : c.openRate - c.closeRate;
        c.grossPL = roundTo(money(book, o, c.accountId, move * amount), 2);
        book.closedTrades.push_back(c);
    };
    closed("3", K4V2::Buy, 5000, -30, -5, start - 0.8);
    closed("6", K4V2::Sell, 1, 400, 650, start - 0.6);

    Message m1;
    m1.msgId = newId(book);
    m1.from = "Dealing Desk";
    m1.subject = "Trading hours";
    m1.text = "GER30 trades from 07:00 to 15:00 UTC; the market is closed from Friday 21:00 to Sunday 21:00 UTC.";
    m1.time = start + 0.05;
    m1.type = "0";
    m1.feature = "1";
    book.messages.push_back(m1);
    Message m2;
    m2.msgId = newId(book);
    m2.from = "System";
    m2.subject = "Market conditions";
    m2.text = "Wider spreads are expected around the release of the payroll figures.";
    m2.time = start + 0.5;
    m2.type = "1";
    m2.feature = "4";
    book.messages.push_back(m2);

    for (Account &a : book.accounts)
        a.dayStartEquity = accountFigures(book, a).equity;

    // The live rows as they stand, which the first changes are compared with.
    for (K4VTable table : {K4VTable::Offers, K4VTable::Accounts, K4VTable::Orders, K4VTable::Trades,
                           K4VTable::ClosedTrades, K4VTable::Messages, K4VTable::Summary})
        rowsOf(book, table, true, std::string());
}

} // namespace

void seedBook(Book &book, const UserInfo &user, const Settings &settings)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    seed(book, user, settings);
}

void resetBook(Book &book, const UserInfo &user, const Settings &settings)
{
    seedBook(book, user, settings);
}

std::vector<RowPtr> tableRows(Book &book, K4VTable table, bool live, const std::string &account)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    return rowsOf(book, table, live, account);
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

Changes renameAccount(Book &book, const std::string &accountId, const std::string &name)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    Account *account = nullptr;
    for (Account &a : book.accounts)
        if (a.accountId == accountId)
            account = &a;
    if (!account)
        return Changes();
    account->accountName = name;
    // Every row that shows the name changes with it.
    Batch batch(book);
    for (const Order &o : book.orders)
        if (o.accountId == accountId)
            batch.add(K4VTableUpdateType::Update, K4VTable::Orders, orderRow(book, o));
    for (const Trade &t : book.trades)
        if (t.accountId == accountId)
        {
            batch.add(K4VTableUpdateType::Update, K4VTable::Trades, tradeRow(book, t));
            batch.tradeDone(t.tradeId);
        }
    for (const ClosedTrade &c : book.closedTrades)
        if (c.accountId == accountId)
            batch.add(K4VTableUpdateType::Update, K4VTable::ClosedTrades, closedTradeRow(book, c));
    batch.touchAccount(accountId);
    return batch.finish();
}

InstrumentTerms instrumentTerms(Book &book, const std::string &instrument, const std::string &accountId)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    const Offer *o = findInstrument(book, instrument);
    return o ? termsOf(book, *o, accountId) : InstrumentTerms();
}

} // namespace trading
} // namespace standin
