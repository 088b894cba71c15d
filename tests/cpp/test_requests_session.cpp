// Requests sent through a stand-in session and answered on its dispatcher, seen
// by a response listener of the library's interface (the completed answers carry
// a response, whose Python class comes with the response readers).

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <vantrel/CK4VTransport.h>
#include <vantrel/IK4VRequest.h>
#include <vantrel/IK4VRequestFactory.h>
#include <vantrel/IK4VResponse.h>
#include <vantrel/IK4VResponseListener.h>
#include <vantrel/IK4VSession.h>
#include <vantrel/IK4VTimeframe.h>
#include <vantrel/IK4VValueMap.h>
#include <vantrel/K4V2Constants.h>

#include "../../standin/vantrel/control/Control.h"
#include "../../standin/vantrel/requests/RequestsCommon.h"

namespace {

using P = K4VRequestParamsEnum;

// Reads an environment variable, so the session login and the test account can be pointed
// elsewhere without rebuilding; an unset variable gives the fallback.
std::string setting(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// One listener callback, copied into plain strings so that no response object is kept past the
// callback.
struct Answer
{
    std::string requestId;
    // True for onRequestCompleted, false for onRequestFailed.
    bool completed;
    // Set to Unknown on failure, when there is no response to ask.
    K4VResponseType type;
    // The id the response itself reports; tests compare it with requestId to check the response
    // belongs to the request it completed.
    std::string responseRequestId;
    // Empty on completion; otherwise the failure text.
    std::string error;
};

// Collects every completed or failed request in arrival order; send() reads the newest entry after
// the dispatcher goes idle.
class Listener : public standin::requests::AddRefImpl<IK4VResponseListener>
{
public:
    void onRequestCompleted(const char *requestId, IK4VResponse *response) override
    {
        // Callbacks arrive on the session's dispatcher while send() may be reading answers, so
        // both sides take this mutex.
        std::lock_guard<std::mutex> lock(mutex);
        // Only the type and id are read from the response; it is not stored, which keeps the
        // Response live count checked in TearDown unchanged.
        answers.push_back({requestId, true, response->getType(), response->getRequestId(), ""});
    }
    void onRequestFailed(const char *requestId, const char *error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        answers.push_back({requestId, false, K4VResponseType::Unknown, "", error});
    }
    // Table updates are not answers to a request and are ignored.
    void onTablesUpdates(IK4VResponse *) override {}

    std::mutex mutex;
    std::vector<Answer> answers;
};

// Deleter for the reference-counted interfaces: it gives the reference back with release() instead
// of deleting, and skips null so a failed create leaves nothing to do.
template <class T>
struct Releaser
{
    void operator()(T *p) const
    {
        if (p)
            p->release();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

class SentRequests : public ::testing::Test
{
protected:
    // Order matters: the listener is subscribed before login so no answer is missed, and the
    // factory is taken only after login has gone idle.
    void SetUp() override
    {
        // Baseline of live responses; TearDown expects the same count, so every response the
        // session creates must be released by the end of the test.
        mResponses = standin::requests::liveCount(standin::requests::LiveKind::Response);
        session.reset(CK4VTransport::createSession());
        ASSERT_TRUE(session);
        id = standin_last_session();
        listener.reset(new Listener());
        session->subscribeResponse(listener.get());
        ASSERT_TRUE(session->login(setting("STANDIN_USER", "demo_user").c_str(),
                                   setting("STANDIN_PASSWORD", "demo_pass").c_str(),
                                   setting("STANDIN_URL", "https://standin.invalid/Hosts.jsp").c_str(), "Demo"));
        // Login is answered on the dispatcher; waiting for idle (1 within the 10000 limit) makes
        // sure it finished before requests are built.
        ASSERT_EQ(1, standin_wait_idle(id, 10000));
        factory.reset(session->getRequestFactory());
        ASSERT_TRUE(factory);
    }
    // Undoes SetUp in reverse: stop listening, log out and drain, then drop the factory and
    // session references before the global checks.
    void TearDown() override
    {
        session->unsubscribeResponse(listener.get());
        session->logout();
        standin_wait_idle(id, 10000);
        factory.reset();
        session.reset();
        // Waits with 0 rather than the session's id, once the session reference is gone.
        EXPECT_EQ(1, standin_wait_idle(0, 10000));
        EXPECT_EQ(mResponses, standin::requests::liveCount(standin::requests::LiveKind::Response));
    }

    /// Sends and waits for the answer.
    Answer send(IK4VRequest *request)
    {
        // On a null request the factory's last error is shown in the failure, since the factory is
        // where creation was refused.
        EXPECT_NE(nullptr, request) << (factory->getLastError() ? factory->getLastError() : "");
        // A null request yields an empty Answer, whose completed is false, so the caller's checks
        // fail rather than crash.
        if (!request)
            return {};
        session->sendRequest(request);
        // The answer is delivered on the dispatcher; only after idle is it safe to expect it in
        // the listener.
        EXPECT_EQ(1, standin_wait_idle(id, 10000));
        std::lock_guard<std::mutex> lock(listener->mutex);
        EXPECT_FALSE(listener->answers.empty());
        if (listener->answers.empty())
            return {};
        // answers accumulates across sends within a test, so the newest entry is taken and its
        // request id checked against the request just sent.
        Answer last = listener->answers.back();
        EXPECT_EQ(request->getRequestId(), last.requestId);
        return last;
    }

    Owned<IK4VSession> session;
    Owned<Listener> listener;
    Owned<IK4VRequestFactory> factory;
    long long id = 0;

private:
    long mResponses = 0;
};

} // namespace

// A TrueMarketOpen sell of 20000 on offer "1" for the configured account must complete with a
// CreateOrderResponse whose own request id matches the id the listener got.
TEST_F(SentRequests, AnAcceptedOrderCompletesWithAnOrderResponse)
{
    Owned<IK4VValueMap> map(factory->createValueMap());
    map->setString(P::Command, K4V2::Commands::CreateOrder);
    map->setString(P::OrderType, K4V2::Orders::TrueMarketOpen);
    map->setString(P::AccountID, setting("STANDIN_ACCOUNT", "01100001").c_str());
    map->setString(P::OfferID, "1");
    map->setString(P::BuySell, K4V2::Sell);
    map->setInt(P::Amount, 20000);
    Owned<IK4VRequest> request(factory->createOrderRequest(map.get()));
    Answer answer = send(request.get());
    EXPECT_TRUE(answer.completed) << answer.error;
    EXPECT_EQ(K4VResponseType::CreateOrderResponse, answer.type);
    EXPECT_EQ(answer.requestId, answer.responseRequestId);
}

TEST_F(SentRequests, RefreshAndSnapshotRequestsCompleteWithTheirResponseType)
{
    // Each table paired with the response type its refresh produces; Summary is answered as
    // TablesUpdates rather than a Get type.
    const std::pair<K4VTable, K4VResponseType> tables[] = {
        {K4VTable::Offers, K4VResponseType::GetOffers},     {K4VTable::Accounts, K4VResponseType::GetAccounts},
        {K4VTable::Orders, K4VResponseType::GetOrders},     {K4VTable::Trades, K4VResponseType::GetTrades},
        {K4VTable::ClosedTrades, K4VResponseType::GetClosedTrades},
        {K4VTable::Messages, K4VResponseType::GetMessages}, {K4VTable::Summary, K4VResponseType::TablesUpdates},
    };
    // Each refresh goes through send(), so each iteration checks only the newest answer.
    for (const auto &table : tables)
    {
        Owned<IK4VRequest> request(factory->createRefreshTableRequest(table.first));
        Answer answer = send(request.get());
        EXPECT_TRUE(answer.completed) << answer.error;
        EXPECT_EQ(table.second, answer.type);
    }
    Owned<IK4VTimeframeCollection> timeframes(factory->getTimeframeCollection());
    ASSERT_TRUE(timeframes);
    Owned<IK4VTimeframe> h1(timeframes->get("H1"));
    // Ten H1 bars of EUR/USD, with the timeframe taken from the factory's own collection.
    Owned<IK4VRequest> snapshot(factory->createMarketDataSnapshotRequestInstrument("EUR/USD", h1.get(), 10));
    Answer answer = send(snapshot.get());
    EXPECT_TRUE(answer.completed) << answer.error;
    EXPECT_EQ(K4VResponseType::MarketDataSnapshot, answer.type);
}

TEST_F(SentRequests, ACommandOnAnUnknownOrderFails)
{
    Owned<IK4VValueMap> map(factory->createValueMap());
    map->setString(P::Command, K4V2::Commands::DeleteOrder);
    map->setString(P::OrderID, "424242");
    map->setString(P::AccountID, setting("STANDIN_ACCOUNT", "01100001").c_str());
    Owned<IK4VRequest> request(factory->createOrderRequest(map.get()));
    Answer answer = send(request.get());
    EXPECT_FALSE(answer.completed);
    EXPECT_EQ("Order '424242' is not found", answer.error);
}
