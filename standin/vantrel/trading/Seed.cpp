#include "Engine.h"

#include <algorithm>

#include <vantrel/K4V2Constants.h>

#include "../market/MarketData.h"
#include "../rows/Row.h"
#include "../rows/Rows.h"
#include "../server/Support.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {

using namespace engine;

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

constexpr long long kMinute = 60, kHour = 3600, kDay = 86400;

/// The start (21:00 UTC of the day before) of the last trading day before the
/// one of `time` in which the market traded: Friday's for a clock of a weekend
/// or of Monday's trading day. The seed's trades were dealt in it.
long long lastTradedDayStart(long long time)
{
    const long long today = marketdata::tradingDayStart(time);
    for (long long start = today - kDay; start >= today - 7 * kDay; start -= kDay)
        if (marketdata::marketOpen(start))
            return start;
    return today - kDay; // a clock outside the price path's years: the day before
}

/// The time `offset` seconds into the trading day that starts at `dayStart`, or
/// the next moment after it at which the instrument of `o` trades (the one rule
/// of market hours).
double tradedAt(const Offer &o, long long dayStart, long long offset)
{
    long long time = dayStart + offset;
    if (const marketdata::Instrument *i = marketdata::findInstrument(o.instrument))
        if (const long long open = marketdata::nextOpen(*i, time))
            time = open;
    return secondsToOle(time);
}

/// What the rollover books for `amount` of `o` held on `side` from `openTime`
/// to the trading day `to` (exclusive): one turn's figure for each turn held
/// over, to the cent, as the book books it at each turn.
double heldRollover(const Book &book, const Offer &o, const std::string &accountId, const std::string &side,
                    int amount, double openTime, long long to)
{
    const long long turns = rolloverTurns(marketdata::tradingDay(oleToSeconds(openTime)), to);
    return toCents(rolloverOfTurn(book, o, accountId, side, amount) * static_cast<double>(turns));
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
    // The seed's trades carry the rollover of the days before the book began.
    book.lastRolloverDay = book.tradingDay - 1;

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
    // The trades and the order were dealt in the last trading day before the
    // book's in which the market traded, at times their instruments trade.
    const long long dealt = lastTradedDayStart(time);

    // Open positions: a long euro and a short yen.
    auto position = [&](const char *offerId, const char *side, int amount, int pointsAway, long long offset) {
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
        t.openTime = tradedAt(o, dealt, offset);
        t.commission = asCost(charge(book, o, t.accountId, amount, t.openRate, K4VCommissionStage::OpenCommission));
        // The turns it was held over, up to the book's first day, are booked.
        t.rollover = heldRollover(book, o, t.accountId, side, amount, t.openTime, book.tradingDay);
        book.trades.push_back(t);
    };
    position("1", K4V2::Buy, 10000, -12, 16 * kHour + 48 * kMinute);
    position("2", K4V2::Sell, 20000, 8, 17 * kHour + 12 * kMinute);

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
        o.time = tradedAt(gold, dealt, 17 * kHour + 36 * kMinute);
        book.orders.push_back(o);
    }

    // Closed positions, opened and closed in that day.
    auto closed = [&](const char *offerId, const char *side, int amount, int openAway, int closeAway,
                      long long offset) {
        const Offer &o = *findOffer(book, offerId);
        ClosedTrade c;
        c.tradeId = newId(book);
        c.accountId = account.accountId;
        c.offerId = o.offerId;
        c.buySell = side;
        c.amount = amount;
        c.openRate = roundTo(o.bid + openAway * o.pointSize, o.digits);
        c.closeRate = roundTo(o.bid + closeAway * o.pointSize, o.digits);
        c.openTime = tradedAt(o, dealt, offset);
        c.closeTime = tradedAt(o, dealt, offset + 2 * kHour + 24 * kMinute);
        c.openOrderId = newId(book);
        c.closeOrderId = newId(book);
        c.openQuoteId = "Q" + o.offerId + "-" + c.openOrderId;
        c.closeQuoteId = "Q" + o.offerId + "-" + c.closeOrderId;
        c.openOrderReqId = "seed-" + c.openOrderId;
        c.closeOrderReqId = "seed-" + c.closeOrderId;
        c.commission = asCost(toCents(charge(book, o, c.accountId, amount, c.openRate, K4VCommissionStage::OpenCommission) +
                                      charge(book, o, c.accountId, amount, c.closeRate, K4VCommissionStage::CloseCommission)));
        c.rollover = heldRollover(book, o, c.accountId, side, amount, c.openTime,
                                  marketdata::tradingDay(oleToSeconds(c.closeTime)));
        c.grossPL = grossPL(book, o, c.accountId, side, amount, c.openRate, c.closeRate);
        book.closedTrades.push_back(c);
    };
    closed("3", K4V2::Buy, 5000, -30, -5, 10 * kHour);
    closed("6", K4V2::Sell, 1, 400, 650, 11 * kHour);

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
}

const K4VTable kTables[] = {K4VTable::Offers,       K4VTable::Accounts, K4VTable::Orders, K4VTable::Trades,
                            K4VTable::ClosedTrades, K4VTable::Messages, K4VTable::Summary};

std::string keyOf(const RowPtr &row) { return rows::RowCore::keyOf(row.get()); }

/// Whether two rows hold the same values (whichever cells they tell changed).
bool sameValues(const RowPtr &a, const RowPtr &b)
{
    const rows::Cells &x = rows::RowCore::of(a.get())->cells();
    const rows::Cells &y = rows::RowCore::of(b.get())->cells();
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), rows::sameValue);
}

} // namespace

void seedBook(Book &book, const UserInfo &user, const Settings &settings)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    seed(book, user, settings);
    // The live rows as they stand, which the first changes are compared with.
    for (K4VTable table : kTables)
        rowsOf(book, table, true, std::string());
}

Changes resetBook(Book &book, const UserInfo &user, const Settings &settings)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    // Brought to the clock first, as every change is: the live tables then
    // hold the rows the book gives now.
    Changes changes = caughtUp(book);
    std::vector<std::vector<RowPtr>> before;
    for (K4VTable table : kTables)
        before.push_back(rowsOf(book, table, true, std::string()));
    // The last rows handed out stay, so that a row of a key the seed keeps
    // tells its changed cells against the one it replaces.
    std::map<std::string, std::shared_ptr<rows::RowValues>> last = book.lastRows;
    seed(book, user, settings);
    book.lastRows = std::move(last);
    for (size_t t = 0; t < before.size(); ++t)
    {
        const K4VTable table = kTables[t];
        std::map<std::string, RowPtr> was;
        for (const RowPtr &row : before[t])
            was[keyOf(row)] = row;
        const std::vector<RowPtr> now = rowsOf(book, table, true, std::string());
        std::set<std::string> kept;
        for (const RowPtr &row : now)
            kept.insert(keyOf(row));
        for (const RowPtr &row : before[t])
            if (!kept.count(keyOf(row)))
                changes.push_back(Change{K4VTableUpdateType::Delete, table, deletedRow(book, table, keyOf(row), row)});
        for (const RowPtr &row : now)
        {
            auto found = was.find(keyOf(row));
            if (found == was.end())
                changes.push_back(Change{K4VTableUpdateType::Insert, table, row});
            else if (!sameValues(found->second, row))
                changes.push_back(Change{K4VTableUpdateType::Update, table, row});
        }
    }
    return changes;
}

} // namespace trading
} // namespace standin
