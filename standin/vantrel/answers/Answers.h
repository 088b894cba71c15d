#pragma once

// What the simulated server answers in the responses that are not tables: the
// id of a new order, the last update of an order, market-data quotes, snapshots
// of bars or ticks, system properties and depth of market; the readers over
// those answers; and the response object that carries one.
//
//   auto answer = std::make_shared<Answer>();
//   answer->snapshot = snapshotOf(generator, *instrument, timeframe, from, to, 100);
//   IK4VResponse *response = new AnswerResponse(K4VResponseType::MarketDataSnapshot, "id", answer);
//   IK4VMarketDataSnapshotResponseReader *reader = createSnapshotReader(response); // one reference
//
// Every reader copies what it reads (strings stay valid while it lives) and is
// counted in the live-object ledger.

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vantrel/IK4VResponse.h>
#include <vantrel/K4V2Enums.h>

#include "../market/MarketData.h"
#include "../server/RefCounted.h"
#include "../server/Settings.h"

class IK4VOrderRow;
class IK4VOrderResponseReader;
class IK4VLastOrderUpdateResponseReader;
class IK4VMarketDataResponseReader;
class IK4VMarketDataSnapshotResponseReader;
class IK4VSystemPropertiesReader;
class IK4VLevel2MarketDataUpdatesReader;

namespace standin {

struct OrderAnswer
{
    std::string orderId;
    bool underDealerIntervention = false;
};

/// Holds one reference on the order row (null allowed) and gives it back when
/// the answer goes.
struct LastOrderUpdateAnswer
{
    LastOrderUpdateAnswer(K4VTableUpdateType type, IK4VOrderRow *borrowedOrder);
    ~LastOrderUpdateAnswer();
    LastOrderUpdateAnswer(const LastOrderUpdateAnswer &) = delete;
    LastOrderUpdateAnswer &operator=(const LastOrderUpdateAnswer &) = delete;

    K4VTableUpdateType updateType;
    IK4VOrderRow *order;
};

struct MarketDataAnswer
{
    std::string quoteId, instrument;
    int symbolId = 0;
    double dateTime = 0.0; // OLE dates
    double askLow = 0.0, askHigh = 0.0, askOpen = 0.0, askClose = 0.0;
    double bidLow = 0.0, bidHigh = 0.0, bidOpen = 0.0, bidClose = 0.0;
    double low = 0.0, high = 0.0;
    int timingInterval = 0;
    bool candleCompleted = false;
    std::string marketDataRequestId, tradingSessionId, tradingSessionSubId;
    int continuosFlag = 0;
    std::string bidId, bidQuoteCondition;
    int bidQuoteType = 0;
    double bidExpireDateTime = 0.0;
    std::string askId, askQuoteCondition;
    int askQuoteType = 0;
    double askExpireDateTime = 0.0;
};

struct SnapshotAnswer
{
    bool isBar = true;
    std::vector<marketdata::Bar> bars; ///< oldest first; ticks as bars of one price
};

struct SystemPropertyEntry
{
    std::string name;
    std::string value;
    bool nullValue = false; ///< the server sends the property without a value
};

struct DepthAnswer
{
    std::vector<marketdata::DepthQuote> quotes;
};

/// The content of one response; the member its type calls for is set.
struct Answer
{
    std::shared_ptr<const OrderAnswer> order;
    std::shared_ptr<const LastOrderUpdateAnswer> lastOrderUpdate;
    std::shared_ptr<const MarketDataAnswer> marketData;
    std::shared_ptr<const SnapshotAnswer> snapshot;
    std::shared_ptr<const std::vector<SystemPropertyEntry>> systemProperties;
    std::shared_ptr<const DepthAnswer> depth;
};

/// A response that carries an answer.
class AnswerResponse : public RefCounted<IK4VResponse>
{
public:
    AnswerResponse(K4VResponseType type, std::string requestId, std::shared_ptr<const Answer> answer)
        : RefCounted("answer_response"), mType(type), mRequestId(std::move(requestId)),
          mAnswer(std::move(answer))
    {
    }
    K4VResponseType getType() override { return mType; }
    const char *getRequestId() override { return mRequestId.c_str(); }
    /// Never null.
    const Answer &answer() const { return mAnswer ? *mAnswer : empty(); }

private:
    static const Answer &empty();
    const K4VResponseType mType;
    const std::string mRequestId;
    const std::shared_ptr<const Answer> mAnswer;
};

// --- readers: null when the response is not an AnswerResponse of the matching
// type carrying that answer ------------------------------------------------------

IK4VOrderResponseReader *createOrderResponseReader(IK4VResponse *response);
IK4VLastOrderUpdateResponseReader *createLastOrderUpdateReader(IK4VResponse *response);
IK4VMarketDataResponseReader *createMarketDataReader(IK4VResponse *response);
IK4VMarketDataSnapshotResponseReader *createSnapshotReader(IK4VResponse *response);
/// A reader over a snapshot that arrived some other way (price history); never null.
IK4VMarketDataSnapshotResponseReader *createSnapshotReader(std::shared_ptr<const SnapshotAnswer> snapshot);
IK4VSystemPropertiesReader *createSystemPropertiesReader(IK4VResponse *response);
IK4VLevel2MarketDataUpdatesReader *createLevel2Reader(IK4VResponse *response);

// --- answers from the server's prices ------------------------------------------

/// The bars (ticks for a tick timeframe) of a snapshot request: `from`, `to`
/// and the server's `now` in UTC seconds (from 0: no lower bound).
SnapshotAnswer snapshotOf(const marketdata::Generator &generator, const marketdata::Instrument &instrument,
                          const marketdata::Timeframe &timeframe, long long from, long long to, int maxBars,
                          long long now = LLONG_MAX);
/// The snapshot the server answers now for [from, to] (OLE dates, UTC; 0.0 for
/// an open end, an open `to` being the server clock) from the prices of the
/// settings' seed: see snapshotOf. Every
/// snapshot request and every price-history download of a session is answered
/// through it.
SnapshotAnswer serverSnapshot(const Settings &settings, const marketdata::Instrument &instrument,
                              const marketdata::Timeframe &timeframe, double from, double to, int maxBars);
/// The quote of an instrument at `time`: the last tick, with the current
/// one-minute bar and the day so far; false when there is no tick by then.
bool marketDataOf(const marketdata::Generator &generator, const marketdata::Instrument &instrument,
                  long long time, const std::string &requestId, MarketDataAnswer &answer);

} // namespace standin
