#pragma once

// The trading data the simulated server keeps for each user: the rows of the
// seven trading tables. A user's book is made at the first login of a session
// of that user and shared by all sessions of that user; the requests, tables
// and price-history parts of the server read and change it, under the book's
// mutex, and tell the sessions' listeners on their dispatchers.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

namespace rows {
class RowValues;
}

struct Offer
{
    std::string offerId;
    std::string instrument; // "EUR/USD"
    int digits = 5;
    double pointSize = 0.0001;
    double bid = 0.0;
    double ask = 0.0;
    double high = 0.0;
    double low = 0.0;
    long long volume = 0;
    double time = 0.0; // OLE date of the last quote (UTC)
    // Trading terms (filled by the trading part of the server).
    std::string contractCurrency; // the base currency ("EUR" of EUR/USD)
    std::string quoteCurrency;    // the currency prices are in ("USD" of EUR/USD)
    int instrumentType = 1;       // 1 currency pair, 2 index CFD, 4 metal
    int lot = 1000;               // units of one lot
    double marginPerLot = 0.0;    // in the quote currency
    bool threeLevelMargin = false;
    int condDist = 0; // minimal distance of stop/limit/entry rates, in points
    bool quotedOpen = false; // whether its market traded when it was last quoted (its rows' trading status)
    long long quoteSerial = 1;
    int bidDirection = 0; // -1, 0, 1: how the last quote moved the price
    int askDirection = 0;
    int highDirection = 0;
    int lowDirection = 0;
};

struct Account
{
    std::string accountId;
    std::string accountName;
    std::string currency = "USD";
    double balance = 0.0;
    double usedMargin = 0.0;
    int baseUnitSize = 1000;
    int minAmount = 1000;
    int maxAmount = 5000000;
    double dayStartEquity = 0.0;
    /// The share (percent) of their margin that hedged trades take.
    double hedgeMarginPct = 50.0;
};

struct Order
{
    std::string orderId;
    std::string requestId;
    std::string accountId;
    std::string offerId;
    std::string buySell; // "B" or "S"
    std::string type;    // order type code
    std::string status;
    int amount = 0;
    double rate = 0.0;
    double time = 0.0;
    std::string tradeId; // the trade a close order closes
    std::string stage = "O"; // "O" opens, "C" closes
    std::string timeInForce = "GTC";
    std::string requestText;
    double rateMin = 0.0; ///< the range of a range order (OR, CR)
    double rateMax = 0.0;
    double executionRate = 0.0; ///< the rate it filled at
    int filledAmount = 0;       ///< the amount it opened or closed
    /// The group of an OCO order (the fill of one deletes the others): its id and type (1).
    std::string contingentOrderId;
    int contingencyType = 0;
};

struct Trade
{
    std::string tradeId;
    std::string accountId;
    std::string offerId;
    std::string openOrderId;
    std::string buySell;
    int amount = 0;
    double openRate = 0.0;
    double openTime = 0.0;
    std::string openOrderReqId;
    std::string openQuoteId;
    double commission = 0.0; // charged at the open (negative: a cost)
    double rollover = 0.0;   // booked at each turn of the trading day held (negative: paid)
    std::string tradeIdOrigin; // the trade whose partial close left this one open
};

struct ClosedTrade
{
    std::string tradeId;
    std::string accountId;
    std::string offerId;
    std::string buySell;
    int amount = 0;
    double openRate = 0.0;
    double closeRate = 0.0;
    double openTime = 0.0;
    double closeTime = 0.0;
    double grossPL = 0.0;
    std::string openOrderId;
    std::string closeOrderId;
    std::string openQuoteId;
    std::string closeQuoteId;
    std::string openOrderReqId;
    std::string closeOrderReqId;
    double commission = 0.0;
    double rollover = 0.0;
    /// A part closed of a trade that stays open: the trade it was part of and
    /// the trade that remains (the same trade, which keeps its id); empty for a
    /// trade closed whole.
    std::string tradeIdOrigin;
    std::string tradeIdRemain;
};

struct Message
{
    std::string msgId;
    std::string from;
    std::string subject;
    std::string text;
    double time = 0.0;
    std::string type = "0";
    std::string feature = "0";
};

/// One user's trading data.
struct Book
{
    std::mutex mutex;
    /// Held from a change of the book until its batch is handed to the
    /// sessions (taken before `mutex`), so that batches reach them in the order
    /// the book applied them.
    std::mutex telling;
    std::vector<Offer> offers;
    std::vector<Account> accounts;
    std::vector<Order> orders;
    std::vector<Trade> trades;
    std::vector<ClosedTrade> closedTrades;
    std::vector<Message> messages;
    // The summary is not stored: its rows are worked out from the trades.
    /// Identifiers the server gives out for new orders, trades, requests.
    long long nextId = 1;
    /// The seed of the price paths the offers are quoted from.
    unsigned long long seed = 1;
    /// The trading day (market/MarketData.h tradingDay) the book stands in: the
    /// day's figures (the accounts' day P/L, the offers' range) are of that day.
    long long tradingDay = 0;
    /// The last trading day whose rollover the book has booked. It only goes
    /// forward: a session set to an earlier server time turns `tradingDay`
    /// back, and passing that day's end again books nothing twice.
    long long lastRolloverDay = 0;
    /// The values of the live-table row last handed out for each row key
    /// ("<table>/<key>"), which the next row of that key is compared with (its
    /// changed cells).
    std::map<std::string, std::shared_ptr<rows::RowValues>> lastRows;
};

} // namespace standin
