#include "Engine.h"

#include "../market/MarketData.h"
#include "../providers/RolloverProvider.h"
#include "../server/Support.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {
namespace engine {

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

/// Whether the trading day has turned (21:00 UTC) since the book last took a
/// change: until its next change (which turns it, see keepUp) it shows the new
/// day as it stands, no price having moved since the turn.
bool dayTurned(const Book &book) { return marketdata::tradingDay(clock::nowSeconds()) != book.tradingDay; }

long long rolloverTurns(long long from, long long to)
{
    long long turns = 0;
    for (long long d = from; d < to; ++d)
        if (weekdayFromDays(d) != 0 && weekdayFromDays(d) != 6)
            ++turns;
    return turns;
}

double rolloverOfTurn(const Book &book, const Offer &o, const std::string &accountId, const std::string &side,
                      int amount)
{
    const double conv = conversion(book, o.quoteCurrency, accountCurrency(book, accountId));
    const double perLot = requests::rolloverPerLot(o.instrument, isBuy(side), conv > 0.0 ? conv : 1.0);
    return requests::rolloverOfDay(perLot, amount, termsOf(book, o, accountId).lot);
}

/// Books the rollover of every open trade for each trading day (Monday to
/// Friday) in [from, to): in the trade's rollover and in its account's balance.
/// A day of a trade is what the rollover provider quotes for one lot of its
/// instrument times its lots (rolloverOfTurn: × amount ÷ the lot the trading
/// settings give, to the cent, half a cent away from zero), each day booked
/// whole; a weekend's days are no trading days.
void bookRollover(Book &book, Batch &batch, long long from, long long to)
{
    const long long days = rolloverTurns(from, to);
    if (days == 0)
        return;
    for (Trade &t : book.trades)
    {
        const Offer *o = findOffer(book, t.offerId);
        if (!o)
            continue;
        const double day = rolloverOfTurn(book, *o, t.accountId, t.buySell, t.amount);
        if (day == 0.0)
            continue;
        t.rollover = toCents(t.rollover + day * static_cast<double>(days));
        if (Account *a = findAccount(book, t.accountId))
            a->balance = toCents(a->balance + day * static_cast<double>(days));
        batch.touchAccount(t.accountId);
        batch.touchOffer(t.offerId);
    }
}

/// Brings the book to the server clock before it takes a change. At the turn
/// of the trading day (21:00 UTC) the open trades pay or earn the rollover of
/// the days that ended and are not booked yet (bookRollover), the accounts' day
/// P/L starts again from their equity then, and the offers that trade start the new day's range (their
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
        // The days that ended pay their rollover before the new day's figures
        // start: those after the last one booked, so that a day is booked once
        // however the clock moves (a session set to an earlier time turns the
        // book's day back, not what it booked).
        if (day - 1 > book.lastRolloverDay)
        {
            bookRollover(book, batch, book.lastRolloverDay + 1, day);
            book.lastRolloverDay = day - 1;
        }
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

Changes caughtUp(Book &book)
{
    Batch batch(book);
    std::set<std::string> moved;
    keepUp(book, batch, moved);
    // As before an order: a market requoted at its open fills what it reaches.
    if (!moved.empty())
        fillReached(book, batch, clock::nowOle());
    return batch.finish(moved);
}

} // namespace engine

Changes catchUp(Book &book)
{
    std::lock_guard<std::mutex> lock(book.mutex);
    return engine::caughtUp(book);
}

} // namespace trading
} // namespace standin
