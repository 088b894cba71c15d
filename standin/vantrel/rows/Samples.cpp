// Sample rows: complete, self-consistent values for a row of each trading table
// (a trade's profit from the current bid, an account's equity from its balance
// and profit ...), for tests and as the model of what the server fills in.

#include <vantrel/K4V2Constants.h>

#include <cstdlib>
#include <string>

#include "../server/Support.h"
#include "Rows.h"

namespace standin {
namespace rows {

namespace {

// The OLE date of a wall-clock time (UTC).
double ole(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    // Sums the whole seconds of the civil day count and the time of day before converting, so
    // out-of-range fields carry over: a second of 65 reads as one minute and five seconds.
    // secondsToOle then turns that total into the day-based OLE date.
    return secondsToOle(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

// Quote and contract data of one instrument. The offer, order, trade, closed-trade and summary
// samples all derive their rates, points and profit from it, which keeps those rows consistent
// with one another.
struct Instrument
{
    const char *offerId;
    const char *name;
    const char *currency;
    int digits;
    double pointSize;
    double bid, ask, low, high;
    int instrumentType;
    int contractMultiplier;
    double pipCost; // per 1000 units, in USD
};

// Four instruments that every variant cycles through. Each offerId string is also parsed with atoi
// for DefaultSortOrder, so a non-numeric id would give a sort order of 0.
const Instrument kInstruments[] = {
    {"1", "EUR/USD", "EUR", 5, 0.0001, 1.08421, 1.08436, 1.08110, 1.08670, 1, 1, 0.1},
    {"2", "USD/JPY", "USD", 3, 0.01, 149.312, 149.327, 148.904, 149.705, 1, 1, 0.06697},
    {"3", "XAU/USD", "XAU", 2, 0.01, 2158.42, 2158.87, 2141.30, 2166.10, 4, 1, 0.01},
    {"4", "US30", "USD", 0, 1.0, 38905.0, 38908.0, 38712.0, 39011.0, 2, 1, 1.0},
};

const Instrument &instrument(int variant)
{
    const int n = static_cast<int>(sizeof kInstruments / sizeof kInstruments[0]);
    // Wraps any variant, negative ones included, into the table. With four entries, variant 5
    // gives index 1 (USD/JPY) and variant -1 gives ((-1 % 4) + 4) % 4 = 3 (US30). The extra + n is
    // needed because % keeps the sign of a negative left side.
    return kInstruments[((variant % n) + n) % n];
}

// Decimal text of base plus variant, e.g. id(40001, 2) is "40003". Each kind of id uses its own
// base, so ids of one kind differ between variants.
std::string id(long base, int variant)
{
    return std::to_string(base + variant);
}

const char *const kAccountId = "1002345";
const char *const kAccountName = "01002345";

RowValues offer(int variant)
{
    const Instrument &i = instrument(variant);
    // Each variant is one second later, so offers of different variants have distinct times. The
    // bid and ask expiry below add 60 seconds as 60/86400 of a day, the unit of an OLE date.
    const double time = ole(2024, 3, 15, 14, 30, 5 + variant);
    RowValues v(K4VTable::Offers);
    // Fills every offer column, the computed ones included, with the instrument's quote data.
    v.set("OfferID", i.offerId)
        .set("Instrument", i.name)
        .set("QuoteID", "Q-" + std::string(i.offerId) + "-1001")
        .set("Bid", i.bid)
        .set("Ask", i.ask)
        .set("Low", i.low)
        .set("High", i.high)
        .set("Volume", 51234 + variant)
        .setDate("Time", time)
        .set("BidTradable", "T")
        .set("AskTradable", "T")
        .set("SellInterest", -0.62)
        .set("BuyInterest", 0.21)
        .set("ContractCurrency", i.currency)
        .set("Digits", i.digits)
        .set("PointSize", i.pointSize)
        .set("SubscriptionStatus", K4V2::SubscriptionStatuses::Tradable)
        .set("InstrumentType", i.instrumentType)
        .set("ContractMultiplier", i.contractMultiplier)
        .set("TradingStatus", "O")
        .set("ValueDate", "20240319")
        .set("BidID", "B-" + id(1001, variant))
        .set("AskID", "A-" + id(1001, variant))
        .setDate("BidExpireDate", time + 60.0 / 86400.0)
        .setDate("AskExpireDate", time + 60.0 / 86400.0)
        .set("DividendSell", 0.0)
        .set("DividendBuy", 0.0)
        .set("PipCost", i.pipCost)
        .set("BidChangeDirection", 1)
        .set("AskChangeDirection", 1)
        .set("HiChangeDirection", 0)
        .set("LowChangeDirection", -1)
        .set("DefaultSortOrder", std::atoi(i.offerId))
        .set("FractionalPipSize", 1);
    return v;
}

RowValues account(int variant)
{
    // Balance grows by 25000 per variant (variant 1: 75000). Equity adds the gross profit, and
    // usable margin subtracts the used margin, so variant 0 gives equity 50017.1 and usable
    // 49767.1.
    const double balance = 50000.0 + 25000.0 * variant;
    const double grossPL = 17.1;
    const double usedMargin = 250.0;
    const double equity = balance + grossPL;
    const double usable = equity - usedMargin;
    // Only variant 0 has the account id and name that orders and trades use: kAccountId "1002345",
    // and "0" + id giving "01002345". The margin percentages truncate toward zero: 49767.1 /
    // 50017.1 * 100 is about 99.5, stored as 99.
    RowValues v(K4VTable::Accounts);
    v.set("AccountID", id(1002345, variant))
        .set("AccountName", "0" + id(1002345, variant))
        .set("AccountKind", "32")
        .set("Balance", balance)
        .set("NonTradeEquity", 0.0)
        .set("M2MEquity", balance)
        .set("UsedMargin", usedMargin)
        .set("UsedMargin3", usedMargin)
        .set("MarginCallFlag", "N")
        .setDate("LastMarginCallDate", ole(2023, 11, 2, 9, 0, 0))
        .set("MaintenanceType", "Y")
        .set("AmountLimit", 5000000)
        .set("BaseUnitSize", 1000)
        .set("MaintenanceFlag", false)
        .set("ManagerAccountID", "")
        .set("LeverageProfileID", "LP-50")
        .set("HedgeMarginPCT", 50.0)
        .set("ATPID", "")
        .set("ARPID", "")
        .set("Equity", equity)
        .set("DayPL", grossPL)
        .set("UsableMargin", usable)
        .set("GrossPL", grossPL)
        .set("UsableMarginInPercentage", static_cast<int>(usable / equity * 100.0))
        .set("UsableMaintMarginInPercentage", static_cast<int>(usable / equity * 100.0));
    return v;
}

RowValues order(int variant)
{
    const Instrument &i = instrument(variant);
    // An entry rate 20 points under the bid, with a stop 50 points under it and a limit 100 points
    // over it. For EUR/USD that is 1.08421 - 0.0020 = 1.08221, stop 1.07721, limit 1.09221.
    const double rate = i.bid - 20 * i.pointSize;
    RowValues v(K4VTable::Orders);
    // Order rows name the fixed sample account whatever the variant. The stop and limit order ids
    // use their own bases, so they differ from the order's own id.
    v.set("OrderID", id(40001, variant))
        .set("RequestID", "R-" + id(40001, variant))
        .set("Rate", rate)
        .set("ExecutionRate", 0.0)
        .set("RateMin", 0.0)
        .set("RateMax", 0.0)
        .set("TradeID", "")
        .set("AccountID", kAccountId)
        .set("AccountName", kAccountName)
        .set("OfferID", i.offerId)
        .set("NetQuantity", false)
        .set("BuySell", K4V2::Buy)
        .set("Stage", "O")
        .set("Type", "LE")
        .set("Status", "W")
        .setDate("StatusTime", ole(2024, 3, 15, 14, 12, 40))
        .set("Amount", 10000)
        .set("Lifetime", 0.0)
        .set("AtMarket", 0.0)
        .set("TrailStep", 0)
        .set("TrailRate", 0.0)
        .set("TimeInForce", K4V2::TIF::GTC)
        .set("AccountKind", "32")
        .set("RequestTXT", "entry " + id(1, variant))
        .set("ContingentOrderID", "")
        .set("ContingencyType", 0)
        .set("PrimaryID", "")
        .set("OriginAmount", 10000)
        .set("FilledAmount", 0)
        .set("WorkingIndicator", true)
        .set("PegType", "")
        .set("PegOffset", 0.0)
        .set("PegOffsetMin", 0.0)
        .set("PegOffsetMax", 0.0)
        .setDate("ExpireDate", ole(2024, 3, 22, 21, 0, 0))
        .set("ValueDate", "")
        .set("Parties", "")
        .set("Side", 0)
        .set("Stop", rate - 50 * i.pointSize)
        .set("Limit", rate + 100 * i.pointSize)
        .set("StopOrderID", id(50001, variant))
        .set("LimitOrderID", id(60001, variant))
        .set("TypeStop", 1)
        .set("TypeLimit", 1)
        .set("StopTrailStep", 0)
        .set("StopTrailRate", 0.0);
    return v;
}

RowValues trade(int variant)
{
    const Instrument &i = instrument(variant);
    const int amount = 10000;
    // A buy opened 17 points under the current ask and valued at the current bid. For EUR/USD:
    // open 1.08266, close 1.08421, so pips = 0.00155 / 0.0001 = 15.5 and GrossPL = 15.5 * 0.1 *
    // 10000 / 1000 = 15.5, since pip cost is given per 1000 units.
    const double openRate = i.ask - 17 * i.pointSize;
    const double close = i.bid; // a buy position closes at the bid
    const double pips = (close - openRate) / i.pointSize;
    RowValues v(K4VTable::Trades);
    v.set("TradeID", id(70001, variant))
        .set("AccountID", kAccountId)
        .set("AccountName", kAccountName)
        .set("AccountKind", "32")
        .set("OfferID", i.offerId)
        .set("Amount", amount)
        .set("BuySell", K4V2::Buy)
        .set("OpenRate", openRate)
        .setDate("OpenTime", ole(2024, 3, 15, 10, 5, 12))
        .set("OpenQuoteID", "Q-" + std::string(i.offerId) + "-990")
        .set("OpenOrderID", id(40010, variant))
        .set("OpenOrderReqID", "R-" + id(40010, variant))
        .set("OpenOrderRequestTXT", "")
        .set("Commission", -0.4)
        .set("RolloverInterest", -0.35)
        .set("TradeIDOrigin", "")
        .set("UsedMargin", 250.0)
        .set("ValueDate", "20240319")
        .set("Parties", "")
        .set("Dividends", 0.0)
        .set("PL", pips)
        .set("GrossPL", pips * i.pipCost * amount / 1000.0)
        .set("Close", close)
        .set("Stop", 0.0)
        .set("Limit", 0.0)
        .set("StopOrderID", "")
        .set("LimitOrderID", "")
        .set("Instrument", i.name)
        .set("TrailRate", 0.0)
        .set("TrailStep", 0)
        .set("CloseCommission", -0.4);
    return v;
}

RowValues closedTrade(int variant)
{
    const Instrument &i = instrument(variant);
    const int amount = 5000;
    // A sell opened 40 points over the bid and closed 20 points over the ask, so it gains. For
    // EUR/USD: (1.08821 - 1.08636) / 0.0001 = 18.5 pips, GrossPL 18.5 * 0.1 * 5000 / 1000 = 9.25,
    // and NetPL 9.25 - 0.4 + 0.12 = 8.97.
    const double openRate = i.bid + 40 * i.pointSize;
    const double closeRate = i.ask + 20 * i.pointSize; // a sell position closes at the ask
    const double pips = (openRate - closeRate) / i.pointSize;
    const double grossPL = pips * i.pipCost * amount / 1000.0;
    const double commission = -0.4;
    const double rollover = 0.12;
    RowValues v(K4VTable::ClosedTrades);
    v.set("TradeID", id(69990, variant))
        .set("AccountID", kAccountId)
        .set("AccountName", kAccountName)
        .set("AccountKind", "32")
        .set("OfferID", i.offerId)
        .set("Amount", amount)
        .set("BuySell", K4V2::Sell)
        .set("GrossPL", grossPL)
        .set("Commission", commission)
        .set("RolloverInterest", rollover)
        .set("OpenRate", openRate)
        .set("OpenQuoteID", "Q-" + std::string(i.offerId) + "-950")
        .setDate("OpenTime", ole(2024, 3, 14, 16, 45, 0))
        .set("OpenOrderID", id(39990, variant))
        .set("OpenOrderReqID", "R-" + id(39990, variant))
        .set("OpenOrderRequestTXT", "")
        .set("OpenOrderParties", "")
        .set("CloseRate", closeRate)
        .set("CloseQuoteID", "Q-" + std::string(i.offerId) + "-998")
        .setDate("CloseTime", ole(2024, 3, 15, 9, 2, 31))
        .set("CloseOrderID", id(40005, variant))
        .set("CloseOrderReqID", "R-" + id(40005, variant))
        .set("CloseOrderRequestTXT", "")
        .set("CloseOrderParties", "")
        .set("TradeIDOrigin", "")
        .set("TradeIDRemain", "")
        .set("ValueDate", "20240318")
        .set("Dividends", 0.0)
        .set("PL", pips)
        .set("Instrument", i.name)
        .set("NetPL", grossPL + commission + rollover);
    return v;
}

RowValues message(int variant)
{
    // Only MsgID depends on the variant; time, sender, text and flags are the same for every
    // variant.
    RowValues v(K4VTable::Messages);
    v.set("MsgID", id(9001, variant))
        .setDate("Time", ole(2024, 3, 15, 7, 0, 0))
        .set("From", "Dealing desk")
        .set("Type", K4V2::MessageType::Regular)
        .set("Feature", K4V2::MessageFeature::TradingHours)
        .set("Text", "Markets close at 20:00 UTC on Friday.")
        .set("Subject", "Trading hours")
        .set("HTMLFragmentFlag", false);
    return v;
}

RowValues summary(int variant)
{
    // The position of the sample trade of the same variant.
    const RowValues position = trade(variant);
    const Instrument &i = instrument(variant);
    // Profit, costs and amount are read back from the trade row rather than recomputed, so a
    // change to trade() carries into the summary. For EUR/USD, BuyNetPL and NetPL come to 15.5 -
    // 0.35 - 0.4 = 14.75.
    const double grossPL = position.real("GrossPL");
    const double rollover = position.real("RolloverInterest");
    const double commission = position.real("Commission");
    // Amount is an integer column of the trade but a Double column of the summary, hence the read
    // into a double.
    const double amount = position.integer("Amount");
    RowValues v(K4VTable::Summary);
    // Only the buy side is filled, because the sample position is a buy; the sell side stays zero.
    // BuyClose takes the bid and SellClose the ask, matching the bid that the trade closes at.
    v.set("OfferID", i.offerId)
        .set("DefaultSortOrder", std::atoi(i.offerId))
        .set("Instrument", i.name)
        .set("SellNetPL", 0.0)
        .set("SellNetPLPip", 0.0)
        .set("SellAmount", 0.0)
        .set("SellAvgOpen", 0.0)
        .set("BuyClose", i.bid)
        .set("SellClose", i.ask)
        .set("BuyAvgOpen", position.real("OpenRate"))
        .set("BuyAmount", amount)
        .set("BuyNetPL", grossPL + rollover + commission)
        .set("BuyNetPLPip", position.real("PL"))
        .set("Amount", amount)
        .set("GrossPL", grossPL)
        .set("NetPL", grossPL + rollover + commission)
        .set("RolloverInterestSum", rollover)
        .set("UsedMargin", position.real("UsedMargin"))
        .set("UsedMarginBuy", position.real("UsedMargin"))
        .set("UsedMarginSell", 0.0)
        .set("Commission", commission)
        .set("CloseCommission", position.real("CloseCommission"))
        .set("Dividends", 0.0);
    return v;
}

} // namespace

RowValues sampleValues(K4VTable table, int variant)
{
    // Each of the seven tables maps to its builder. The variant only selects the instrument, ids
    // and a few amounts, and any int is accepted.
    switch (table)
    {
    case K4VTable::Offers: return offer(variant);
    case K4VTable::Accounts: return account(variant);
    case K4VTable::Orders: return order(variant);
    case K4VTable::Trades: return trade(variant);
    case K4VTable::ClosedTrades: return closedTrade(variant);
    case K4VTable::Messages: return message(variant);
    case K4VTable::Summary: return summary(variant);
    // Unknown, and any value outside the enumeration, leave the switch and reach the throwing
    // construction below.
    case K4VTable::Unknown: break;
    }
    return RowValues(table); // throws std::invalid_argument
}

} // namespace rows
} // namespace standin
