/*
 * Turns the answers carried by responses into the reader objects the client API asks for, and
 * builds snapshot and quote answers from the price generator. Each create function finds the
 * Answer through answerOf, which checks the response type and then looks at either an
 * AnswerResponse or a trading response, and wraps the matching member in a reader. Every reader
 * holds a shared pointer to its answer, so the strings it returns stay valid while the reader
 * lives, even after the response is released. Indexed getters check their bounds and return zero,
 * false or null instead.
 */
#include "Answers.h"

#include <vantrel/IK4VLastOrderUpdateResponseReader.h>
#include <vantrel/IK4VLevel2MarketDataUpdatesReader.h>
#include <vantrel/IK4VMarketDataResponseReader.h>
#include <vantrel/IK4VMarketDataSnapshotResponseReader.h>
#include <vantrel/IK4VOrderResponseReader.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VSystemPropertiesReader.h>

#include "../server/Support.h"
#include "../time/Clock.h"
#include "../trading/Responses.h"

namespace standin {

// Takes its own reference on the borrowed row so the answer can outlive the caller's reference.
// The destructor gives back exactly this one.
LastOrderUpdateAnswer::LastOrderUpdateAnswer(K4VTableUpdateType type, IK4VOrderRow *borrowedOrder)
    : updateType(type), order(borrowedOrder)
{
    if (order)
        order->addRef();
}

LastOrderUpdateAnswer::~LastOrderUpdateAnswer()
{
    if (order)
        order->release();
}

// Allocated once and never deleted, so the reference answer() returns for a response without
// content stays valid to the end of the process.
const Answer &AnswerResponse::empty()
{
    static const Answer *none = new Answer();
    return *none;
}

namespace {

// Returns the string's own buffer, valid as long as the reader that owns the answer.
const char *textOf(const std::string &text) { return text.c_str(); }

/// The answer of a response of `type`, or null.
const Answer *answerOf(IK4VResponse *response, K4VResponseType type)
{
    // A response whose type does not match the reader asked for yields no answer, even if it
    // carries the member.
    if (!response || response->getType() != type)
        return nullptr;
    // AnswerResponse is tried first. Any other response is handed to TradingResponse::from, and a
    // trading response without an answer also gives null.
    if (auto *carrier = dynamic_cast<AnswerResponse *>(response))
        return &carrier->answer();
    trading::TradingResponse *trading = trading::TradingResponse::from(response);
    return trading && trading->answer ? trading->answer.get() : nullptr;
}

class OrderResponseReader : public RefCounted<IK4VOrderResponseReader>
{
public:
    explicit OrderResponseReader(std::shared_ptr<const OrderAnswer> answer)
        : RefCounted("order_response_reader"), mAnswer(std::move(answer))
    {
    }
    const char *getOrderId() override { return mAnswer->orderId.c_str(); }
    bool isUnderDealerIntervention() override { return mAnswer->underDealerIntervention; }

private:
    std::shared_ptr<const OrderAnswer> mAnswer;
};

class LastOrderUpdateReader : public RefCounted<IK4VLastOrderUpdateResponseReader>
{
public:
    explicit LastOrderUpdateReader(std::shared_ptr<const LastOrderUpdateAnswer> answer)
        : RefCounted("last_order_update_reader"), mAnswer(std::move(answer))
    {
    }
    K4VTableUpdateType getUpdateType() override { return mAnswer->updateType; }
    // Adds a reference before returning the row, so the caller owns one and must release it while
    // the answer keeps its own. An armed fault returns null without touching the count.
    IK4VOrderRow *getOrder() override
    {
        if (faults::hit("IK4VLastOrderUpdateResponseReader::getOrder"))
            return nullptr;
        if (mAnswer->order)
            mAnswer->order->addRef();
        return mAnswer->order;
    }

private:
    std::shared_ptr<const LastOrderUpdateAnswer> mAnswer;
};

class MarketDataReader : public RefCounted<IK4VMarketDataResponseReader>
{
public:
    explicit MarketDataReader(std::shared_ptr<const MarketDataAnswer> answer)
        : RefCounted("market_data_reader"), m(std::move(answer))
    {
    }
    // Every getter reads straight from the shared answer; the reader keeps nothing of its own.
    const char *getQuoteId() override { return textOf(m->quoteId); }
    const char *getInstrument() override { return textOf(m->instrument); }
    int getSymbolId() override { return m->symbolId; }
    double getDateTime() override { return m->dateTime; }
    double getAskLow() override { return m->askLow; }
    double getAskHigh() override { return m->askHigh; }
    double getAskOpen() override { return m->askOpen; }
    double getAskClose() override { return m->askClose; }
    double getBidLow() override { return m->bidLow; }
    double getBidHigh() override { return m->bidHigh; }
    double getBidOpen() override { return m->bidOpen; }
    double getBidClose() override { return m->bidClose; }
    double getLow() override { return m->low; }
    double getHigh() override { return m->high; }
    int getTimingInterval() override { return m->timingInterval; }
    bool getCandleCompleted() override { return m->candleCompleted; }
    const char *getMarketDataRequestId() override { return textOf(m->marketDataRequestId); }
    const char *getTradingSessionId() override { return textOf(m->tradingSessionId); }
    const char *getTradingSessionSubId() override { return textOf(m->tradingSessionSubId); }
    int getContinuosFlag() override { return m->continuosFlag; }
    const char *getBidId() override { return textOf(m->bidId); }
    const char *getBidQuoteCondition() override { return textOf(m->bidQuoteCondition); }
    int getBidQuoteType() override { return m->bidQuoteType; }
    double getBidExpireDateTime() override { return m->bidExpireDateTime; }
    const char *getAskId() override { return textOf(m->askId); }
    const char *getAskQuoteCondition() override { return textOf(m->askQuoteCondition); }
    int getAskQuoteType() override { return m->askQuoteType; }
    double getAskExpireDateTime() override { return m->askExpireDateTime; }

private:
    std::shared_ptr<const MarketDataAnswer> m;
};

class SnapshotReader : public RefCounted<IK4VMarketDataSnapshotResponseReader>
{
public:
    explicit SnapshotReader(std::shared_ptr<const SnapshotAnswer> answer)
        : RefCounted("market_data_snapshot_reader"), mAnswer(std::move(answer))
    {
    }
    bool isBar() override { return mAnswer->isBar; }
    int size() override { return static_cast<int>(mAnswer->bars.size()); }
    // Bar times are UTC seconds and are turned into OLE dates here. An index outside the bars
    // gives 0.0.
    double getDate(int index) override { return at(index) ? secondsToOle(at(index)->time) : 0.0; }
    // The bid and ask of a row are the closing prices of its bar, the same values getBidClose and
    // getAskClose return.
    double getBid(int index) override { return at(index) ? at(index)->bidClose : 0.0; }
    double getAsk(int index) override { return at(index) ? at(index)->askClose : 0.0; }
    double getBidOpen(int index) override { return at(index) ? at(index)->bidOpen : 0.0; }
    double getBidHigh(int index) override { return at(index) ? at(index)->bidHigh : 0.0; }
    double getBidLow(int index) override { return at(index) ? at(index)->bidLow : 0.0; }
    double getBidClose(int index) override { return at(index) ? at(index)->bidClose : 0.0; }
    double getAskOpen(int index) override { return at(index) ? at(index)->askOpen : 0.0; }
    double getAskHigh(int index) override { return at(index) ? at(index)->askHigh : 0.0; }
    double getAskLow(int index) override { return at(index) ? at(index)->askLow : 0.0; }
    double getAskClose(int index) override { return at(index) ? at(index)->askClose : 0.0; }
    int getVolume(int index) override { return at(index) ? static_cast<int>(at(index)->volume) : 0; }
    // With no bars, both last-bar getters return zero. The time is the bar's last tick, not its
    // start.
    int getLastBarVolume() override
    {
        return mAnswer->bars.empty() ? 0 : static_cast<int>(mAnswer->bars.back().volume);
    }
    double getLastBarTime() override
    {
        return mAnswer->bars.empty() ? 0.0 : secondsToOle(mAnswer->bars.back().lastTick);
    }

private:
    // The single bounds check behind every indexed getter: negative or too large indexes give
    // null.
    const marketdata::Bar *at(int index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= mAnswer->bars.size())
            return nullptr;
        return &mAnswer->bars[static_cast<std::size_t>(index)];
    }
    std::shared_ptr<const SnapshotAnswer> mAnswer;
};

class SystemPropertiesReader : public RefCounted<IK4VSystemPropertiesReader>
{
public:
    explicit SystemPropertiesReader(std::shared_ptr<const std::vector<SystemPropertyEntry>> answer)
        : RefCounted("system_properties_reader"), mAnswer(std::move(answer))
    {
    }
    // Names compare exactly and the first entry with the name wins. A property sent without a
    // value and an unknown name both give null, so callers cannot tell them apart here.
    const char *findProperty(const char *name) override
    {
        if (!name)
            return nullptr;
        for (const SystemPropertyEntry &entry : *mAnswer)
            if (entry.name == name)
                return entry.nullValue ? nullptr : entry.value.c_str();
        return nullptr;
    }
    // Returns the name and writes the value through `value` when that pointer is not null. Outside
    // 0..size()-1, both are null.
    const char *getProperty(int index, const char **value) override
    {
        if (index < 0 || index >= size())
        {
            if (value)
                *value = nullptr;
            return nullptr;
        }
        const SystemPropertyEntry &entry = (*mAnswer)[static_cast<std::size_t>(index)];
        if (value)
            *value = entry.nullValue ? nullptr : entry.value.c_str();
        return entry.name.c_str();
    }
    int size() override { return static_cast<int>(mAnswer->size()); }

private:
    std::shared_ptr<const std::vector<SystemPropertyEntry>> mAnswer;
};

class Level2Reader : public RefCounted<IK4VLevel2MarketDataUpdatesReader>
{
public:
    explicit Level2Reader(std::shared_ptr<const DepthAnswer> answer)
        : RefCounted("level2_reader"), mAnswer(std::move(answer))
    {
    }
    int getPriceQuotesCount() override { return static_cast<int>(mAnswer->quotes.size()); }
    double getDateTime(int quote) override { return q(quote) ? secondsToOle(q(quote)->time) : 0.0; }
    int getSymbolId(int quote) override { return q(quote) ? q(quote)->symbolId : 0; }
    int getVolume(int quote) override { return q(quote) ? q(quote)->volume : 0; }
    int getPricesCount(int quote) override { return q(quote) ? static_cast<int>(q(quote)->prices.size()) : 0; }
    // Flags of a missing quote or price read false, numbers read 0.0 and texts read null.
    bool isBid(int quote, int price) override { return p(quote, price) && p(quote, price)->bid; }
    bool isAsk(int quote, int price) override { return p(quote, price) && p(quote, price)->ask; }
    bool isLow(int quote, int price) override { return p(quote, price) && p(quote, price)->low; }
    bool isHigh(int quote, int price) override { return p(quote, price) && p(quote, price)->high; }
    double getRate(int quote, int price) override { return p(quote, price) ? p(quote, price)->rate : 0.0; }
    double getAmount(int quote, int price) override { return p(quote, price) ? p(quote, price)->amount : 0.0; }
    const char *getCondition(int quote, int price) override
    {
        return p(quote, price) ? p(quote, price)->condition.c_str() : nullptr;
    }
    const char *getOriginator(int quote, int price) override
    {
        return p(quote, price) ? p(quote, price)->originator.c_str() : nullptr;
    }

private:
    const marketdata::DepthQuote *q(int quote) const
    {
        if (quote < 0 || static_cast<std::size_t>(quote) >= mAnswer->quotes.size())
            return nullptr;
        return &mAnswer->quotes[static_cast<std::size_t>(quote)];
    }
    // Checks the quote first, so a valid price index under an invalid quote still gives null. For
    // example, with two quotes p(2, 0) is null whatever the prices are.
    const marketdata::DepthPrice *p(int quote, int price) const
    {
        const marketdata::DepthQuote *found = q(quote);
        if (!found || price < 0 || static_cast<std::size_t>(price) >= found->prices.size())
            return nullptr;
        return &found->prices[static_cast<std::size_t>(price)];
    }
    std::shared_ptr<const DepthAnswer> mAnswer;
};

} // namespace

// The reader shares the answer's order pointer. The result is null when the response is not a
// CreateOrderResponse or carries no order.
IK4VOrderResponseReader *createOrderResponseReader(IK4VResponse *response)
{
    const Answer *answer = answerOf(response, K4VResponseType::CreateOrderResponse);
    return answer && answer->order ? new OrderResponseReader(answer->order) : nullptr;
}

IK4VLastOrderUpdateResponseReader *createLastOrderUpdateReader(IK4VResponse *response)
{
    const Answer *answer = answerOf(response, K4VResponseType::GetLastOrderUpdate);
    return answer && answer->lastOrderUpdate ? new LastOrderUpdateReader(answer->lastOrderUpdate) : nullptr;
}

IK4VMarketDataResponseReader *createMarketDataReader(IK4VResponse *response)
{
    const Answer *answer = answerOf(response, K4VResponseType::MarketData);
    return answer && answer->marketData ? new MarketDataReader(answer->marketData) : nullptr;
}

IK4VMarketDataSnapshotResponseReader *createSnapshotReader(IK4VResponse *response)
{
    const Answer *answer = answerOf(response, K4VResponseType::MarketDataSnapshot);
    return answer && answer->snapshot ? new SnapshotReader(answer->snapshot) : nullptr;
}

IK4VMarketDataSnapshotResponseReader *createSnapshotReader(std::shared_ptr<const SnapshotAnswer> snapshot)
{
    // A null snapshot becomes an empty SnapshotAnswer (isBar true, no bars), so the reader always
    // has something to read and reports size 0.
    return new SnapshotReader(snapshot ? std::move(snapshot) : std::make_shared<const SnapshotAnswer>());
}

IK4VSystemPropertiesReader *createSystemPropertiesReader(IK4VResponse *response)
{
    const Answer *answer = answerOf(response, K4VResponseType::GetSystemProperties);
    return answer && answer->systemProperties ? new SystemPropertiesReader(answer->systemProperties) : nullptr;
}

IK4VLevel2MarketDataUpdatesReader *createLevel2Reader(IK4VResponse *response)
{
    const Answer *answer = answerOf(response, K4VResponseType::Level2MarketData);
    return answer && answer->depth ? new Level2Reader(answer->depth) : nullptr;
}

SnapshotAnswer snapshotOf(const marketdata::Generator &generator, const marketdata::Instrument &instrument,
                          const marketdata::Timeframe &timeframe, long long from, long long to, int maxBars,
                          long long now)
{
    SnapshotAnswer answer;
    // Only the tick unit gives isBar false; every other unit reports bars.
    answer.isBar = timeframe.unit != marketdata::Unit::Tick;
    answer.bars = generator.bars(instrument, timeframe, from, to, maxBars, now);
    return answer;
}

SnapshotAnswer serverSnapshot(const Settings &settings, const marketdata::Instrument &instrument,
                              const marketdata::Timeframe &timeframe, double from, double to, int maxBars)
{
    // The clock is read once, so the open upper bound and the generator's now agree. For example,
    // from 0.0 and to 0.0 read as 0 and the current clock seconds, so the request covers
    // everything up to now.
    const long long now = clock::nowSeconds();
    const long long first = from != 0.0 ? oleToSeconds(from) : 0;
    const long long last = to != 0.0 ? oleToSeconds(to) : now;
    return snapshotOf(marketdata::Generator(settings.seed), instrument, timeframe, first, last, maxBars, now);
}

// Fills `answer` only when the generator has a quote by `time`; on false it is left as passed in.
bool marketDataOf(const marketdata::Generator &generator, const marketdata::Instrument &instrument,
                  long long time, const std::string &requestId, MarketDataAnswer &answer)
{
    marketdata::Quote quote;
    if (!generator.quoteAt(instrument, time, quote))
        return false;
    const marketdata::Tick &tick = quote.tick;
    const marketdata::Bar &today = quote.day;
    marketdata::Timeframe minute{marketdata::Unit::Minute, 1};
    marketdata::Bar current;
    // The minute so far: nothing after the tick.
    generator.bar(instrument, minute, marketdata::periodStart(minute, tick.time), current, tick.time);
    // Resetting first clears fields left from any earlier use of the same answer object.
    answer = MarketDataAnswer();
    // Each id joins a letter, the symbol id and the tick time: symbol 3 with a tick at 1700 gives
    // Q3-1700, B3-1700 and A3-1700.
    answer.quoteId = "Q" + std::to_string(instrument.symbolId) + "-" + std::to_string(tick.time);
    answer.instrument = instrument.name;
    answer.symbolId = instrument.symbolId;
    answer.dateTime = secondsToOle(tick.time);
    // Open, high and low come from the minute bar so far, and close comes from the tick itself.
    answer.askOpen = current.askOpen;
    answer.askHigh = current.askHigh;
    answer.askLow = current.askLow;
    answer.askClose = tick.ask;
    answer.bidOpen = current.bidOpen;
    answer.bidHigh = current.bidHigh;
    answer.bidLow = current.bidLow;
    answer.bidClose = tick.bid;
    // The day's range is taken from bid prices only.
    answer.low = today.bidLow;
    answer.high = today.bidHigh;
    answer.timingInterval = 60;
    // The candle counts as complete once `time` reaches the start of the minute after the current
    // bar. A tick earlier in the minute leaves it open.
    answer.candleCompleted = time >= marketdata::nextPeriod(minute, current.time);
    answer.marketDataRequestId = requestId;
    answer.tradingSessionId = "DEMO";
    answer.tradingSessionSubId = "D1";
    answer.continuosFlag = 1;
    answer.bidId = "B" + std::to_string(instrument.symbolId) + "-" + std::to_string(tick.time);
    answer.askId = "A" + std::to_string(instrument.symbolId) + "-" + std::to_string(tick.time);
    answer.bidQuoteCondition = "A";
    answer.askQuoteCondition = "A";
    answer.bidQuoteType = 1;
    answer.askQuoteType = 1;
    // Both sides expire 30 seconds after the tick.
    answer.bidExpireDateTime = secondsToOle(tick.time + 30);
    answer.askExpireDateTime = secondsToOle(tick.time + 30);
    return true;
}

} // namespace standin
