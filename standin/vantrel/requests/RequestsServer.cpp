/*
 * Gives RequestsServer its default trading data from the fixed catalogs, lookups by id or
 * instrument, the text of the amount check, and currency conversion at mid prices. Each find call
 * takes a fresh copy from the virtual offers() or accounts() and scans it, so an override of
 * either changes every lookup. The catalogs are built once, on first use, and shared by the whole
 * process. commissionRulesOf lends one catalog account's rules to any account in the same
 * currency.
 */
#include "RequestsServer.h"

namespace standin {
namespace requests {

std::vector<OfferData> RequestsServer::offers() { return catalogOffers(); }

std::vector<AccountData> RequestsServer::accounts() { return catalogAccounts(); }

std::vector<CommissionRule> RequestsServer::commissionRules() { return catalogCommissionRules(); }

AmountLimits RequestsServer::amountLimits(const OfferData &offer, const AccountData &account)
{
    // The defaults take the account's lot and limits and leave lotOf empty, so amountError names
    // the account in its texts.
    return AmountLimits{account.baseUnitSize, account.minAmount, account.maxAmount, std::string(), offer.instrument};
}

std::string amountError(int amount, const std::string &accountID, const AmountLimits &limits)
{
    // Limits are checked before the lot. With limits of 1000 to 5000000 and a lot of 1000, an
    // amount of 500 fails here, while 1500 passes here and then fails the lot check below (1500 %
    // 1000 = 500).
    if (amount < limits.minAmount || amount > limits.maxAmount)
        return "Amount " + std::to_string(amount) + " is outside the limits of " + limits.instrument +
               (limits.lotOf.empty() ? " for account '" + accountID + "'" : std::string()) + " (" +
               std::to_string(limits.minAmount) + " to " + std::to_string(limits.maxAmount) + ")";
    // A lot of zero or less skips the multiple check, which also keeps % from dividing by zero.
    if (limits.lot > 0 && amount % limits.lot != 0)
        return "Amount " + std::to_string(amount) + " is not a multiple of the lot of " +
               (limits.lotOf.empty() ? "account '" + accountID + "'" : limits.lotOf) + " (" +
               std::to_string(limits.lot) + ")";
    return "";
}

bool RequestsServer::hasOrder(const std::string &) { return false; }

std::string RequestsServer::tradeError(const std::string &tradeID, const std::string &, const std::string &, int)
{
    return "Trade '" + tradeID + "' is not found";
}

bool RequestsServer::findOffer(const std::string &offerID, OfferData &offer)
{
    // Scans a copy of offers() and returns the first match; when nothing matches, offer is left
    // untouched.
    for (const OfferData &o : offers())
        if (o.offerID == offerID)
        {
            offer = o;
            return true;
        }
    return false;
}

bool RequestsServer::findOfferByInstrument(const std::string &instrument, OfferData &offer)
{
    for (const OfferData &o : offers())
        if (o.instrument == instrument)
        {
            offer = o;
            return true;
        }
    return false;
}

bool RequestsServer::findAccount(const std::string &accountID, AccountData &account)
{
    for (const AccountData &a : accounts())
        if (a.accountID == accountID)
        {
            account = a;
            return true;
        }
    return false;
}

bool RequestsServer::findOfferAndAccount(const std::string &offerID, const std::string &accountID,
                                         OfferData &offer, AccountData &account)
{
    // Short-circuits: when the offer is unknown, the account is never looked up and account keeps
    // its old value.
    return findOffer(offerID, offer) && findAccount(accountID, account);
}

double RequestsServer::accountRate(const OfferData &offer, const AccountData &account)
{
    const double rate = conversionRate(offer.contractCurrency, account.currency, offers());
    // A zero rate means no offer links the two currencies, and 1 is used instead. With the
    // catalog's offers, a CHF contract on a EUR account is such a case, since neither CHF/EUR nor
    // EUR/CHF is listed.
    return rate <= 0.0 ? 1.0 : rate;
}

// The catalogs are never destroyed: the sessions' threads, the live prices
// among them, may still read them while the process exits.
const std::vector<OfferData> &catalogOffers()
{
    //                          id    instrument  quote  digits point  bid        ask      tradable
    static const std::vector<OfferData> *offers = new std::vector<OfferData>{
        {"1", "EUR/USD", "USD", 5, 0.0001, 1.08512, 1.08526, true},
        {"2", "USD/JPY", "JPY", 3, 0.01, 151.203, 151.218, true},
        {"3", "GBP/USD", "USD", 5, 0.0001, 1.26410, 1.26428, true},
        {"4", "USD/CHF", "CHF", 5, 0.0001, 0.88201, 0.88219, true},
        {"5", "EUR/GBP", "GBP", 5, 0.0001, 0.85832, 0.85849, true},
        {"6", "AUD/USD", "USD", 5, 0.0001, 0.65742, 0.65758, true},
        {"7", "USD/CAD", "CAD", 5, 0.0001, 1.35521, 1.35540, true},
        {"8", "NZD/USD", "USD", 5, 0.0001, 0.60811, 0.60829, true},
        {"9", "EUR/JPY", "JPY", 3, 0.01, 164.071, 164.093, true},
        {"10", "XAU/USD", "USD", 2, 0.01, 2031.45, 2031.85, true},
        {"11", "US30", "USD", 0, 1.0, 38502.0, 38505.0, true},
        {"12", "GER30", "EUR", 1, 0.1, 16750.2, 16751.8, false},
    };
    return *offers;
}

const std::vector<AccountData> &catalogAccounts()
{
    static const std::vector<AccountData> *accounts = new std::vector<AccountData>{
        {"01234567", "01234567", "USD", 1000, 1000, 5000000},
        {"01234568", "01234568", "EUR", 10000, 10000, 1000000},
    };
    return *accounts;
}

const std::vector<CommissionRule> &catalogCommissionRules()
{
    // 45292.0 is 2024-01-01.
    static const std::vector<CommissionRule> *rules = new std::vector<CommissionRule>{
        // The USD account pays per lot on currencies, per order on gold; the
        // index CFDs are free of commission.
        {"01234567", "EUR/USD", K4VCommissionStage::OpenCommission, K4VCommissionUnitType::PerLot, 0.04, 0.0, 45292.0},
        {"01234567", "EUR/USD", K4VCommissionStage::CloseCommission, K4VCommissionUnitType::PerLot, 0.04, 0.0, 45292.0},
        {"01234567", "GBP/USD", K4VCommissionStage::OpenCommission, K4VCommissionUnitType::PerLot, 0.05, 0.0, 45292.0},
        {"01234567", "GBP/USD", K4VCommissionStage::CloseCommission, K4VCommissionUnitType::PerLot, 0.05, 0.0, 45292.0},
        {"01234567", "USD/JPY", K4VCommissionStage::AnyDealCommission, K4VCommissionUnitType::PerLot, 0.035, 0.0, 45292.0},
        {"01234567", "XAU/USD", K4VCommissionStage::AnyDealCommission, K4VCommissionUnitType::PerOrder, 1.5, 0.0, 45292.0},
        // The EUR account pays basis points of the notional on every deal, at least 2.
        {"01234568", "", K4VCommissionStage::AnyDealCommission, K4VCommissionUnitType::PerBasisPoints, 0.5, 2.0, 45292.0},
    };
    return *rules;
}

std::vector<CommissionRule> commissionRulesOf(const std::string &accountID, const std::string &currency)
{
    // The model is the first catalog account in that currency. With no such account, model stays
    // empty, and since every catalog rule names an account, nothing matches.
    std::string model;
    for (const AccountData &known : catalogAccounts())
        if (known.currency == currency && model.empty())
            model = known.accountID;
    std::vector<CommissionRule> result;
    for (CommissionRule rule : catalogCommissionRules())
        if (rule.accountID == model)
        {
            // Rules are copied by value, so renaming the account leaves the catalog unchanged. For
            // example, a EUR account gets the single basis-points rule under its own id, and a GBP
            // account gets none.
            rule.accountID = accountID;
            result.push_back(rule);
        }
    return result;
}

double conversionRate(const std::string &from, const std::string &to,
                      const std::vector<OfferData> &offers)
{
    if (from == to)
        return 1.0;
    for (const OfferData &o : offers)
    {
        // Uses the mid price. EUR/USD gives (1.08512 + 1.08526) / 2 = 1.08519, so EUR to USD is
        // 1.08519 and USD to EUR is 1 / 1.08519, about 0.92150.
        double mid = (o.bid + o.ask) / 2.0;
        if (mid <= 0.0)
            continue;
        // Only a direct pair, in either order, counts. No cross rate is built through a third
        // currency, and the first offer that matches wins.
        if (o.instrument == from + "/" + to)
            return mid;
        if (o.instrument == to + "/" + from)
            return 1.0 / mid;
    }
    return 0.0;
}

} // namespace requests
} // namespace standin
