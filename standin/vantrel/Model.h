#pragma once

// The trading data the simulated server keeps for each user: the rows of the
// seven trading tables. A user's book is made at the first login of a session
// of that user and shared by all sessions of that user; the requests, tables
// and price-history parts of the server read and change it, under the book's
// mutex, and tell the sessions' listeners on their dispatchers.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

/// Deterministic numbers for generated data (SplitMix64).
class Random
{
public:
    explicit Random(std::uint64_t seed) : mState(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t mState;
};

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
};

struct Account
{
    std::string accountId;
    std::string accountName;
    std::string currency = "USD";
    double balance = 0.0;
    double usedMargin = 0.0;
    int baseUnitSize = 1000;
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
};

struct Message
{
    std::string msgId;
    std::string from;
    std::string subject;
    std::string text;
    double time = 0.0;
};

struct SummaryRow
{
    std::string offerId;
    double amountBuy = 0.0;
    double amountSell = 0.0;
    double grossPL = 0.0;
};

/// One user's trading data.
struct Book
{
    std::mutex mutex;
    std::vector<Offer> offers;
    std::vector<Account> accounts;
    std::vector<Order> orders;
    std::vector<Trade> trades;
    std::vector<ClosedTrade> closedTrades;
    std::vector<Message> messages;
    std::vector<SummaryRow> summary;
    /// Identifiers the server gives out for new orders, trades, requests.
    long long nextId = 1;
};

} // namespace standin
