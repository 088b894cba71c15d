#pragma once

// What the request side of the stand-in needs from the simulated server: its
// trading data (offers, accounts, commission rules), its connection state, its
// timeframes and the session's dispatcher that delivers callbacks later, in order.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vantrel/K4V2Enums.h>

class IK4VTimeframe;
class IK4VTimeframeCollection;

namespace standin {
namespace requests {

struct OfferData
{
    std::string offerID;
    std::string instrument;
    std::string contractCurrency; ///< the quote currency
    int digits = 5;
    double pointSize = 0.0001;
    double bid = 0.0;
    double ask = 0.0;
    bool tradable = true;
};

struct AccountData
{
    std::string accountID;
    std::string accountName;
    std::string currency;
    int baseUnitSize = 1000; ///< the lot: amounts are multiples of it
    int minAmount = 1000;
    int maxAmount = 5000000;
};

struct CommissionRule
{
    std::string accountID;  ///< the account the rule applies to
    std::string instrument; ///< empty: every instrument of the account
    K4VCommissionStage stage = K4VCommissionStage::Unknown;
    K4VCommissionUnitType unitType = K4VCommissionUnitType::Unknown;
    double value = 0.0;
    double minCommission = 0.0;
    double validFrom = 0.0; ///< OLE date from which the rule applies
};

/// The lot of an instrument for an account and the limits of an order's amount.
struct AmountLimits
{
    int lot = 1000; ///< amounts are multiples of it
    int minAmount = 1000;
    int maxAmount = 5000000;
    /// The instrument whose own lot `lot` is (and limits the limits are); empty:
    /// the account's lot and limits.
    std::string lotOf;
    /// The instrument the limits are of.
    std::string instrument;
};

/// Why `amount` breaks `limits` on `accountID` ("" when it keeps them): the
/// text names the instrument, and the account when the limits are the account's.
std::string amountError(int amount, const std::string &accountID, const AmountLimits &limits);

/// The server's side as the request factory, the providers and the request
/// processing see it. Implementations are thread-safe.
class RequestsServer
{
public:
    virtual ~RequestsServer() = default;

    /// Runs `task` later on the session's dispatcher thread, after what is queued;
    /// a task posted after the session has shut down is dropped unrun (false).
    virtual bool post(std::function<void()> task) = 0;
    virtual bool isConnected() = 0;
    /// The session's timeframes with one reference for the caller, or null.
    virtual IK4VTimeframeCollection *timeframes() = 0;
    /// The id of a timeframe of the session's collection, "" when it is not one.
    virtual std::string timeframeId(IK4VTimeframe *timeframe) = 0;

    virtual std::vector<OfferData> offers();
    virtual std::vector<AccountData> accounts();
    virtual std::vector<CommissionRule> commissionRules();
    /// The lot and amount limits of `offer` for `account` (the order check and the
    /// commissions per lot use them): the account's by default.
    virtual AmountLimits amountLimits(const OfferData &offer, const AccountData &account);
    /// Whether the server holds an order or an open trade of that id.
    virtual bool hasOrder(const std::string &orderID);
    /// Why an order of `amount` of `offerID` and `accountID` cannot name trade
    /// `tradeID` (a close, a stop, a limit); "" when it can. By default no
    /// trade is open.
    virtual std::string tradeError(const std::string &tradeID, const std::string &offerID,
                                   const std::string &accountID, int amount);

    bool findOffer(const std::string &offerID, OfferData &offer);
    bool findOfferByInstrument(const std::string &instrument, OfferData &offer);
    bool findAccount(const std::string &accountID, AccountData &account);
    /// Both of a calculation's offer and account; false when either is unknown.
    bool findOfferAndAccount(const std::string &offerID, const std::string &accountID,
                             OfferData &offer, AccountData &account);
    /// How much of the account's currency one unit of the offer's contract
    /// currency buys; 1 where no offer links the two.
    double accountRate(const OfferData &offer, const AccountData &account);
};

/// The trading data of the simulated server: fixed, so every run sees the same.
const std::vector<OfferData> &catalogOffers();
const std::vector<AccountData> &catalogAccounts();
const std::vector<CommissionRule> &catalogCommissionRules();

/// The commission rules of a server account in `currency`: the catalog's rules
/// of its account in that currency, made the account's own.
std::vector<CommissionRule> commissionRulesOf(const std::string &accountID, const std::string &currency);

/// Rates between currencies at the catalog's prices: how much of `to` one unit
/// of `from` buys (1 for the same currency, 0 when no offer links them).
double conversionRate(const std::string &from, const std::string &to,
                      const std::vector<OfferData> &offers);

} // namespace requests
} // namespace standin
