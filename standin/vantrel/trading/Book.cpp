#include "Engine.h"

#include <vantrel/K4V2Constants.h>

#include "../market/MarketData.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {

RowPtr adoptRow(IK4VRow *row)
{
    if (!row)
        return RowPtr();
    return RowPtr(row, [](IK4VRow *r) { r->release(); });
}

namespace engine {

/// Whether the instrument of `o` trades now (the price path's market hours).
bool tradesNow(const Offer &o)
{
    const marketdata::Instrument *i = marketdata::findInstrument(o.instrument);
    return i && marketdata::marketOpen(*i, clock::nowSeconds());
}

std::string newId(Book &book) { return std::to_string(70000000 + book.nextId++); }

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

bool isBuy(const std::string &side) { return side == K4V2::Buy; }

/// The price a position closes at now.
double closePrice(const Offer &o, const std::string &side) { return isBuy(side) ? o.bid : o.ask; }

double plPoints(const Offer &o, const std::string &side, double openRate, double close)
{
    return (isBuy(side) ? close - openRate : openRate - close) / o.pointSize;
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
        terms.lotOf = o->instrument;
    }
    return terms;
}

std::string quoteId(const Offer &o) { return "Q" + o.offerId + "-" + std::to_string(o.quoteSerial); }

} // namespace engine

using namespace engine;

Changes renameAccount(Book &book, const std::string &accountId, const std::string &name)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    Account *account = nullptr;
    for (Account &a : book.accounts)
        if (a.accountId == accountId)
            account = &a;
    if (!account)
        return Changes();
    // The book keeps no closed trade's row: their rows before the change, which
    // the updates report their changed cells against.
    std::vector<RowPtr> closedBefore;
    for (const ClosedTrade &c : book.closedTrades)
        if (c.accountId == accountId)
            closedBefore.push_back(closedTradeRow(book, c));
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
    auto before = closedBefore.begin();
    for (const ClosedTrade &c : book.closedTrades)
        if (c.accountId == accountId)
            batch.add(K4VTableUpdateType::Update, K4VTable::ClosedTrades, closedTradeRow(book, c, true, *before++));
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
