#include "Engine.h"

#include <algorithm>
#include <cstdio>

#include "../providers/CommissionsProvider.h"

namespace standin {
namespace trading {
namespace engine {

using rows::RowValues;

/// How much of `to` one unit of `from` buys at the current mid prices, exactly:
/// the mid of the currency pair that links them, the decimal (bid + ask) / 2 of
/// its rates at its digits, or one over it (0 when no offer links them).
Exact exactConversion(const Book &book, const std::string &from, const std::string &to)
{
    Exact one;
    one.num = 1;
    if (from == to)
        return one;
    for (const Offer &o : book.offers)
    {
        if (o.instrumentType != 1)
            continue;
        Exact mid = Exact::decimal(o.bid, o.digits);
        mid.num += Exact::decimal(o.ask, o.digits).num;
        mid.den *= 2;
        if (mid.num <= 0)
            continue;
        if (o.contractCurrency == from && o.quoteCurrency == to)
            return mid;
        if (o.contractCurrency == to && o.quoteCurrency == from)
            return one / mid;
    }
    return Exact();
}

double conversion(const Book &book, const std::string &from, const std::string &to)
{
    const Exact rate = exactConversion(book, from, to);
    return static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

const std::string &accountCurrency(const Book &book, const std::string &accountId)
{
    static const std::string *usd = new std::string("USD");
    if (const Account *a = findAccount(book, accountId))
        return a->currency;
    return book.accounts.empty() ? *usd : book.accounts.front().currency;
}

double money(const Book &book, const Offer &o, const std::string &accountId, const Exact &quoteAmount)
{
    return toCents(quoteAmount * exactConversion(book, o.quoteCurrency, accountCurrency(book, accountId)));
}

double grossPL(const Book &book, const Offer &o, const std::string &accountId, const std::string &side, int amount,
               double openRate, double closeRate)
{
    const Exact open = Exact::decimal(openRate, o.digits);
    Exact move = Exact::decimal(closeRate, o.digits);
    move.num = (isBuy(side) ? move.num - open.num : open.num - move.num) * amount;
    return money(book, o, accountId, move);
}

double grossPL(const Book &book, const Offer &o, const Trade &t)
{
    return grossPL(book, o, t.accountId, t.buySell, t.amount, t.openRate, closePrice(o, t.buySell));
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
    return money(book, o, accountId, Exact::decimal(o.marginPerLot, 2));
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
    return toCents(marginPerLot(book, o, t.accountId) * t.amount * share / o.lot);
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
    // The provider's figure, to the cent.
    return requests::commissionByRules(requests::commissionRulesOf(a->accountId, a->currency), a->accountId,
                                       o.instrument, o.lot, conv > 0.0 ? conv : 1.0, amount, rate, stage);
}

/// What closing the trade at the current price would charge (negative: a cost).
double closeCommission(const Book &book, const Offer &o, const Trade &t)
{
    return asCost(charge(book, o, t.accountId, t.amount, closePrice(o, t.buySell), K4VCommissionStage::CloseCommission));
}

double asCost(double charged) { return charged == 0.0 ? 0.0 : -charged; }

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
    f.usedMargin = toCents(f.usedMargin);
    f.grossPL = toCents(f.grossPL);
    f.equity = toCents(a.balance + f.grossPL);
    f.usable = toCents(f.equity - f.usedMargin);
    return f;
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
    account->balance = toCents(balance - charge(book, offer, t.accountId, t.amount, rate,
                                                K4VCommissionStage::OpenCommission));
    book.trades.push_back(t);
    const double after = accountFigures(book, *account).usable;
    book.trades.pop_back();
    account->balance = balance;
    if (after >= 0.0)
        return "";
    return "The order needs " + moneyText(toCents(available - after), account->currency) + " of margin; account '" +
           account->accountId + "' has " + moneyText(available, account->currency) + " of usable margin";
}

} // namespace engine
} // namespace trading
} // namespace standin
