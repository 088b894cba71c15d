// The stand-in server's request side, tested directly: value maps, the request
// factory's validation, the server's answers, and the two providers.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/K4V2Constants.h>

#include "RequestsTestServer.h"
#include "../../standin/vantrel/providers/CommissionsProvider.h"
#include "../../standin/vantrel/requests/RequestFactory.h"
#include "../../standin/vantrel/requests/RequestProcessor.h"
#include "../../standin/vantrel/providers/RolloverProvider.h"
#include "../../standin/vantrel/requests/ValueMap.h"
#include "../../standin/vantrel/rows/Rows.h"
#include "../../standin/vantrel/server/Support.h"

using namespace standin::requests;
using P = K4VRequestParamsEnum;
using roviveve_test::TestServer;

namespace {

// Counts live objects of every LiveKind before and after each test, so any request, map or
// response a test fails to release shows up as a mismatch named by its kind.
class LedgerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // LiveKind::Count is the number of kinds; the values 0 to Count-1 are each counted.
        for (int k = 0; k < static_cast<int>(LiveKind::Count); ++k)
            mStart[k] = liveCount(static_cast<LiveKind>(k));
        server = std::make_shared<TestServer>();
    }
    void TearDown() override
    {
        // Pending server work must finish first, or objects still in flight would be counted as
        // leaks; a failing ASSERT here skips the count checks.
        ASSERT_TRUE(server->waitIdle());
        // The fixture's reference to the server is dropped before counting.
        server.reset();
        for (int k = 0; k < static_cast<int>(LiveKind::Count); ++k)
            EXPECT_EQ(mStart[k], liveCount(static_cast<LiveKind>(k)))
                << liveKindName(static_cast<LiveKind>(k));
    }

    std::shared_ptr<TestServer> server;

private:
    // Zero-initialised; one slot per LiveKind, filled in SetUp.
    long mStart[static_cast<int>(LiveKind::Count)] = {};
};

// Same deleter as elsewhere: release() the reference, ignoring null.
template <class T>
struct Released
{
    void operator()(T *p) const
    {
        if (p)
            p->release();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Released<T>>;

// A fresh ValueMap whose reference is given back by the Owned at scope end.
Owned<ValueMap> newMap()
{
    return Owned<ValueMap>(new ValueMap());
}

// Fills a complete CreateOrder map (account "01234567", offer "1", 10000, buy by default); cases
// then overwrite single keys to break one rule at a time.
void order(ValueMap &m, const char *type, const char *offer = "1", int amount = 10000,
           const char *side = K4V2::Buy)
{
    m.setString(P::Command, K4V2::Commands::CreateOrder);
    m.setString(P::OrderType, type);
    m.setString(P::AccountID, "01234567");
    m.setString(P::OfferID, offer);
    m.setString(P::BuySell, side);
    m.setInt(P::Amount, amount);
}

} // namespace

// ---------------------------------------------------------------- value maps

TEST_F(LedgerTest, ValueMapKeepsTheLastValueAndType)
{
    // Rate is set as a string then as a double, so the map holds four keys, not five, and Rate
    // keeps the later type.
    auto m = newMap();
    m->setString(P::Rate, "x");
    m->setDouble(P::Rate, 1.5);
    m->setInt(P::Amount, 7);
    m->setBoolean(P::NetQuantity, true);
    // A null string is kept as a key of type NullString rather than dropped, which is why it
    // counts among the four.
    m->setString(P::CustomID, nullptr);
    auto values = m->values();
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(ParamValue::Type::Double, values[P::Rate].type);
    EXPECT_DOUBLE_EQ(1.5, values[P::Rate].number);
    EXPECT_EQ(7, values[P::Amount].integer);
    EXPECT_TRUE(values[P::NetQuantity].flag);
    EXPECT_EQ(ParamValue::Type::NullString, values[P::CustomID].type);
}

// clone copies children deeply: the child is changed to 2 after cloning, and the copy's child
// still reads 1.
TEST_F(LedgerTest, ValueMapCloneIsDeepAndClearDropsChildren)
{
    auto parent = newMap();
    auto child = newMap();
    child->setInt(P::Amount, 1);
    parent->appendChild(child.get());
    parent->setString(P::Command, "CreateOCO");
    Owned<ValueMap> copy(static_cast<ValueMap *>(parent->clone()));
    child->setInt(P::Amount, 2);
    // getChild hands out a reference, so it is wrapped to be released.
    Owned<IK4VValueMap> copiedChild(copy->getChild(0));
    ASSERT_TRUE(copiedChild);
    EXPECT_EQ(1, ValueMap::from(copiedChild.get())->values()[P::Amount].integer);
    Owned<IK4VValueMap> sharedChild(parent->getChild(0));
    EXPECT_EQ(child.get(), sharedChild.get()); // appended maps are shared, not copied
    // clear empties the parent's values and children but leaves the clone, which has its own
    // copies, with one child.
    parent->clear();
    EXPECT_EQ(0, parent->getChildrenCount());
    EXPECT_TRUE(parent->values().empty());
    EXPECT_EQ(1, copy->getChildrenCount());
}

// appendChild refuses a cycle through another map, a map appended to itself and null, leaving a
// with only b and b with none.
TEST_F(LedgerTest, ValueMapRefusesCyclesAndBadIndexes)
{
    auto a = newMap();
    auto b = newMap();
    a->appendChild(b.get());
    b->appendChild(a.get()); // would make a cycle
    a->appendChild(a.get());
    a->appendChild(nullptr);
    EXPECT_EQ(1, a->getChildrenCount());
    EXPECT_EQ(0, b->getChildrenCount());
    // Out-of-range indexes in either direction give null rather than failing.
    EXPECT_EQ(nullptr, a->getChild(1));
    EXPECT_EQ(nullptr, a->getChild(-1));
}

// ---------------------------------------------------- the factory's orders

struct OrderCase
{
    // Used as the test-name suffix, so each must be unique and a valid identifier.
    const char *name;
    std::function<void(ValueMap &)> fill;
    // When set, the request must be refused and getLastError must match this text exactly.
    const char *error; ///< nullptr: accepted
};

class OrderValidation : public LedgerTest, public ::testing::WithParamInterface<OrderCase>
{
};

// An accepted order must also leave the last error null; a refused one must give a null request
// and the exact text.
TEST_P(OrderValidation, AcceptsOrRefusesWithItsText)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    auto m = newMap();
    GetParam().fill(*m);
    Owned<IK4VRequest> request(factory->createOrderRequest(m.get()));
    if (!GetParam().error)
    {
        EXPECT_TRUE(request) << factory->getLastError();
        EXPECT_EQ(nullptr, factory->getLastError());
    }
    else
    {
        EXPECT_FALSE(request);
        ASSERT_NE(nullptr, factory->getLastError());
        EXPECT_STREQ(GetParam().error, factory->getLastError());
    }
}

// One test per case, named by the case's name; each case breaks a single rule on an otherwise
// complete order or command.
INSTANTIATE_TEST_SUITE_P(
    Orders, OrderValidation,
    ::testing::Values(
        OrderCase{"TrueMarket", [](ValueMap &m) { order(m, K4V2::Orders::TrueMarketOpen); }, nullptr},
        OrderCase{"NoCommand", [](ValueMap &m) { m.setString(P::OrderType, "OM"); },
                  "The parameter COMMAND is missing"},
        OrderCase{"UnknownCommand", [](ValueMap &m) { m.setString(P::Command, "Fly"); },
                  "Unknown command 'Fly'"},
        OrderCase{"CommandNotString", [](ValueMap &m) { m.setInt(P::Command, 1); },
                  "The parameter COMMAND must be a string, not int"},
        OrderCase{"UnknownOrderType",
                  [](ValueMap &m) { order(m, "XX"); },
                  "Unknown order type 'XX' (the order types are 'OM', 'O', 'OR', 'OL', 'CM', 'C', "
                  "'CR', 'CL', 'SE', 'LE', 'RE', 'E', 'S', 'L', 'STE', 'LTE', 'RTE')"},
        OrderCase{"EntryNeedsRate", [](ValueMap &m) { order(m, K4V2::Orders::LimitEntry); },
                  "The parameter RATE is missing"},
        OrderCase{"EntryWithRate",
                  [](ValueMap &m) {
                      // LimitEntry is accepted once RATE is given, unlike the EntryNeedsRate case.
                      order(m, K4V2::Orders::LimitEntry);
                      m.setDouble(P::Rate, 1.08);
                  },
                  nullptr},
        OrderCase{"RateMustBePositive",
                  [](ValueMap &m) {
                      order(m, K4V2::Orders::StopEntry);
                      // A negative rate is refused even though the parameter is present.
                      m.setDouble(P::Rate, -1.0);
                  },
                  "The parameter RATE must be positive"},
        OrderCase{"BadSide", [](ValueMap &m) { order(m, "OM", "1", 1000, "X"); },
                  "The parameter BUY_SELL must be one of 'B', 'S', not 'X'"},
        OrderCase{"ZeroAmount", [](ValueMap &m) { order(m, "OM", "1", 0); },
                  "The parameter AMOUNT must be positive, not 0"},
        OrderCase{"AmountAsDouble",
                  [](ValueMap &m) {
                      order(m, "OM");
                      // The type of AMOUNT is checked, so 1000.0 as a double is refused although
                      // it equals a valid int.
                      m.setDouble(P::Amount, 1000.0);
                  },
                  "The parameter AMOUNT must be an int, not double"},
        OrderCase{"NoAccount",
                  [](ValueMap &m) {
                      order(m, "OM");
                      // An empty account id is reported as empty, distinct from the
                      // missing-parameter text.
                      m.setString(P::AccountID, "");
                  },
                  "The parameter ACCOUNT_ID is empty"},
        OrderCase{"CloseNeedsTrade", [](ValueMap &m) { order(m, K4V2::Orders::TrueMarketClose); },
                  "The parameter TRADE_ID is missing"},
        OrderCase{"RangeOrder",
                  [](ValueMap &m) {
                      order(m, K4V2::Orders::MarketOpenRange);
                      m.setDouble(P::RateMin, 1.2);
                      // A range order with RATE_MIN 1.2 above RATE_MAX 1.1 is refused.
                      m.setDouble(P::RateMax, 1.1);
                  },
                  "RATE_MIN must not be above RATE_MAX"},
        OrderCase{"TrailingNeedsStep",
                  [](ValueMap &m) {
                      order(m, K4V2::Orders::StopTrailingEntry);
                      // A trailing entry still needs TRAIL_STEP even when RATE is given.
                      m.setDouble(P::Rate, 1.1);
                  },
                  "The parameter TRAIL_STEP is missing"},
        OrderCase{"BadTimeInForce",
                  [](ValueMap &m) {
                      order(m, "OM");
                      m.setString(P::TimeInForce, "NOW");
                  },
                  "The parameter TIME_IN_FORCE must be one of 'GTC', 'IOC', 'DAY', 'FOK', 'GTD', not 'NOW'"},
        OrderCase{"OcoNeedsTwo",
                  [](ValueMap &m) {
                      m.setString(P::Command, K4V2::Commands::CreateOCO);
                      auto c = newMap();
                      order(*c, "OM");
                      // c's Owned releases its reference when the lambda returns; the parent holds
                      // the child it was appended, and one child is below the two CreateOCO needs.
                      m.appendChild(c.get());
                  },
                  "The command CreateOCO needs at least 2 child value maps, it has 1"},
        OrderCase{"OcoChildChecked",
                  [](ValueMap &m) {
                      m.setString(P::Command, K4V2::Commands::CreateOCO);
                      auto a = newMap(), b = newMap();
                      order(*a, "OM");
                      // The second leg, index 1, is a LimitEntry without RATE; child errors carry
                      // their zero-based index as a prefix.
                      order(*b, "LE");
                      m.appendChild(a.get());
                      m.appendChild(b.get());
                  },
                  "Child 1: the parameter RATE is missing"},
        OrderCase{"OtocoShape",
                  [](ValueMap &m) {
                      m.setString(P::Command, K4V2::Commands::CreateOTOCO);
                      auto a = newMap(), b = newMap();
                      order(*a, "OM");
                      // In CreateOTOCO the child at index 1 must itself be a CreateOCO command.
                      order(*b, "OM");
                      m.appendChild(a.get());
                      m.appendChild(b.get());
                  },
                  "Child 1: the command must be CreateOCO, not CreateOrder"},
        OrderCase{"JoinNeedsGroupType",
                  [](ValueMap &m) { m.setString(P::Command, K4V2::Commands::JoinToNewContingencyGroup); },
                  "The parameter CONTINGENCY_GROUP_TYPE must be an int: 1 (OCO), 2 (OTO) or 3 (OTOCO)"},
        OrderCase{"JoinChildNeedsOrder",
                  [](ValueMap &m) {
                      m.setString(P::Command, K4V2::Commands::JoinToNewContingencyGroup);
                      // Group type 1 is valid here; the failure comes from child b, which has an
                      // account but no ORDER_ID.
                      m.setInt(P::ContingencyGroupType, 1);
                      auto a = newMap(), b = newMap();
                      a->setString(P::OrderID, "5");
                      a->setString(P::AccountID, "01234567");
                      b->setString(P::AccountID, "01234567");
                      m.appendChild(a.get());
                      m.appendChild(b.get());
                  },
                  "Child 1: the parameter ORDER_ID is missing"},
        OrderCase{"EditNeedsChange",
                  [](ValueMap &m) {
                      // An EditOrder with only the order and account ids changes nothing and is
                      // refused.
                      m.setString(P::Command, K4V2::Commands::EditOrder);
                      m.setString(P::OrderID, "5");
                      m.setString(P::AccountID, "01234567");
                  },
                  "EditOrder changes nothing: give AMOUNT, RATE, RATE_MIN and RATE_MAX, or TRAIL_STEP"},
        OrderCase{"SubscriptionStatus",
                  [](ValueMap &m) {
                      m.setString(P::Command, K4V2::Commands::SetSubscriptionStatus);
                      m.setString(P::OfferID, "1");
                      // "Q" is not one of the listed subscription statuses.
                      m.setString(P::SubscriptionStatus, "Q");
                  },
                  "The parameter SUBSCRIPTION_STATUS must be one of 'T', 'D', 'V', not 'Q'"},
        OrderCase{"UpdateMargins",
                  [](ValueMap &m) { m.setString(P::Command, K4V2::Commands::UpdateMarginRequirements); },
                  nullptr}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

// An OTOCO of a market order plus an OCO of two entry legs becomes a request tree: two children,
// the second with its own two legs, keeping the legs in the order appended.
TEST_F(LedgerTest, ContingentOrdersBecomeChildRequests)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    auto otoco = newMap();
    otoco->setString(P::Command, K4V2::Commands::CreateOTOCO);
    auto primary = newMap();
    order(*primary, K4V2::Orders::TrueMarketOpen);
    auto oco = newMap();
    oco->setString(P::Command, K4V2::Commands::CreateOCO);
    for (const char *type : {K4V2::Orders::LimitEntry, K4V2::Orders::StopEntry})
    {
        auto leg = newMap();
        order(*leg, type);
        leg->setDouble(P::Rate, 1.1);
        oco->appendChild(leg.get());
    }
    otoco->appendChild(primary.get());
    otoco->appendChild(oco.get());
    Owned<IK4VRequest> request(factory->createOrderRequest(otoco.get()));
    ASSERT_TRUE(request) << factory->getLastError();
    ASSERT_EQ(2, request->getChildrenCount());
    Owned<IK4VRequest> first(request->getChildRequest(0));
    Owned<IK4VRequest> second(request->getChildRequest(1));
    EXPECT_EQ(0, first->getChildrenCount());
    EXPECT_EQ(2, second->getChildrenCount());
    EXPECT_EQ(nullptr, request->getChildRequest(2));
    EXPECT_EQ(nullptr, request->getChildRequest(-1));
    // Child requests get ids of their own, distinct from the parent's.
    EXPECT_STRNE(request->getRequestId(), first->getRequestId());
    // The temporary Owned lives to the end of the full expression, so orderType is read before
    // that child reference is released.
    EXPECT_EQ("LE", Request::from(Owned<IK4VRequest>(second->getChildRequest(0)).get())->orderType);
}

// ------------------------------------------- other requests and the answers

TEST_F(LedgerTest, RefreshTableRequestsAnswerWithTheirTable)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    const K4VResponseType expected[] = {K4VResponseType::GetOffers,  K4VResponseType::GetAccounts,
                                        K4VResponseType::GetOrders,  K4VResponseType::GetTrades,
                                        K4VResponseType::GetClosedTrades, K4VResponseType::GetMessages,
                                        K4VResponseType::TablesUpdates};
    // Casts 0 to 6 to K4VTable and relies on those values lining up with the order of the expected
    // array.
    for (int t = 0; t <= 6; ++t)
    {
        Owned<IK4VRequest> r(factory->createRefreshTableRequest(static_cast<K4VTable>(t)));
        ASSERT_TRUE(r);
        // evaluateRequest gives the server's answer directly, without going through a session.
        RequestOutcome outcome = evaluateRequest(*server, *Request::from(r.get()));
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(expected[t], outcome.responseType);
    }
    // K4VTable::Unknown is refused at creation, with its value shown in the text.
    EXPECT_FALSE(Owned<IK4VRequest>(factory->createRefreshTableRequest(K4VTable::Unknown)));
    EXPECT_STREQ("Unknown table -1", factory->getLastError());
    EXPECT_FALSE(Owned<IK4VRequest>(factory->createRefreshTableRequestByAccount(K4VTable::Orders, nullptr)));
    EXPECT_STREQ("The account is not specified", factory->getLastError());
    // The factory accepts an unknown account; only evaluation reports it as not found.
    Owned<IK4VRequest> byAccount(factory->createRefreshTableRequestByAccount(K4VTable::Orders, "nobody"));
    ASSERT_TRUE(byAccount);
    EXPECT_EQ("Account 'nobody' is not found", evaluateRequest(*server, *Request::from(byAccount.get())).error);
}

TEST_F(LedgerTest, MarketDataSnapshotRequest)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    // A null timeframe is refused at creation.
    EXPECT_FALSE(Owned<IK4VRequest>(factory->createMarketDataSnapshotRequestInstrument("EUR/USD", nullptr, 300)));
    EXPECT_STREQ("The timeframe is not specified", factory->getLastError());
    Owned<IK4VRequest> r(factory->createMarketDataSnapshotRequestInstrument("EUR/USD", TestServer::knownTimeframe(), 300));
    ASSERT_TRUE(r);
    Request *request = Request::from(r.get());
    EXPECT_EQ("m1", request->timeframeId);
    EXPECT_EQ(300, request->maxBars);
    // Fills the time range of the request already held, with the start 45300 after the end 45299,
    // so evaluation reports an empty range.
    factory->fillMarketDataSnapshotRequestTime(r.get(), 45300.0, 45299.0, true, K4VCandleOpenPriceMode::FirstTick);
    EXPECT_EQ(45300.0, request->timeRange().from);
    EXPECT_TRUE(request->timeRange().includeWeekends);
    EXPECT_EQ("The time range is empty: its start is after its end", evaluateRequest(*server, *request).error);
    // A range of 0 to 0 is not refused, and the snapshot evaluates to a MarketDataSnapshot.
    factory->fillMarketDataSnapshotRequestTime(r.get(), 0.0, 0.0, false, K4VCandleOpenPriceMode::PreviousClose);
    EXPECT_EQ(K4VResponseType::MarketDataSnapshot, evaluateRequest(*server, *request).responseType);
    // An unknown instrument passes creation and fails only when evaluated.
    Owned<IK4VRequest> unknown(factory->createMarketDataSnapshotRequestInstrument("ABC/XYZ", TestServer::knownTimeframe(), 1));
    EXPECT_EQ("Instrument 'ABC/XYZ' is not found", evaluateRequest(*server, *Request::from(unknown.get())).error);
}

struct SentCase
{
    const char *name;
    const char *offer;
    int amount;
    const char *error; ///< nullptr: completed with an order response
};

class SentOrders : public LedgerTest, public ::testing::WithParamInterface<SentCase>
{
};

// Every case passes the factory; the server then checks the offer, its tradability, the account's
// amount limits and the lot against its own data.
TEST_P(SentOrders, ServerChecksItsData)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    auto m = newMap();
    order(*m, "OM", GetParam().offer, GetParam().amount);
    Owned<IK4VRequest> r(factory->createOrderRequest(m.get()));
    ASSERT_TRUE(r);
    RequestOutcome outcome = evaluateRequest(*server, *Request::from(r.get()));
    if (GetParam().error)
        EXPECT_EQ(GetParam().error, outcome.error);
    else
    {
        EXPECT_TRUE(outcome.completed) << outcome.error;
        EXPECT_EQ(K4VResponseType::CreateOrderResponse, outcome.responseType);
    }
}

// 6000000 is above the 5000000 limit, and 1500 is not a multiple of the 1000 lot.
INSTANTIATE_TEST_SUITE_P(
    Sent, SentOrders,
    ::testing::Values(SentCase{"Good", "1", 10000, nullptr},
                      SentCase{"UnknownOffer", "999", 10000, "Offer '999' is not found"},
                      SentCase{"NotTradable", "12", 10000, "Offer '12' (GER30) is not tradable"},
                      SentCase{"TooMuch", "1", 6000000,
                               "Amount 6000000 is outside the limits of EUR/USD for account '01234567' (1000 to 5000000)"},
                      SentCase{"NotALot", "1", 1500,
                               "Amount 1500 is not a multiple of the lot of account '01234567' (1000)"}),
    [](const ::testing::TestParamInfo<SentCase> &info) { return std::string(info.param.name); });

TEST_F(LedgerTest, NothingIsAcceptedWhileDisconnected)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    Owned<IK4VRequest> r(factory->createRefreshTableRequest(K4VTable::Offers));
    // The request was built while connected; clearing the flag makes evaluation refuse it.
    server->connected = false;
    EXPECT_EQ("The session is not connected", evaluateRequest(*server, *Request::from(r.get())).error);
}

// ---------------------------------------------------------------- providers

namespace {

/// Table rows of the stand-in with the given key; one reference each.
template <class I>
Owned<I> tableRow(K4VTable table, const char *keyColumn, const char *key)
{
    // A row of the given table with only its key column set, which is all the providers look up.
    standin::rows::RowValues values(table);
    values.set(keyColumn, key);
    return Owned<I>(values.build<I>());
}

Owned<IK4VOfferTableRow> offerRow(const char *id)
{
    return tableRow<IK4VOfferTableRow>(K4VTable::Offers, "OfferID", id);
}

Owned<IK4VAccountTableRow> accountRow(const char *id)
{
    return tableRow<IK4VAccountTableRow>(K4VTable::Accounts, "AccountID", id);
}

// Records provider callbacks; statuses is locked because callbacks may come from the server's side
// while the test reads it, and the update counter is atomic for the same reason.
struct CommissionListener : AddRefImpl<IK4VCommissionProviderListener>
{
    void onChangeCommissionProviderStatus(K4VCommissionStatus status) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
    }
    void onNeedUpdateCommissions() override { ++updates; }
    std::mutex mutex;
    std::vector<K4VCommissionStatus> statuses;
    std::atomic<int> updates{0};
};

} // namespace

TEST_F(LedgerTest, CommissionsLoadAndCompute)
{
    Owned<CommissionsProvider> provider(new CommissionsProvider(server));
    Owned<CommissionListener> listener(new CommissionListener());
    provider->subscribe(listener.get());
    // Before load the provider is Disabled and returns no descriptions at all.
    EXPECT_EQ(K4VCommissionStatus::Disabled, provider->getStatus());
    EXPECT_EQ(nullptr, provider->getCommissionDescriptions("1", "01234567"));
    // Holding the server keeps the load pending, so the Loading status can be seen before it
    // completes.
    server->hold(true);
    provider->load();
    EXPECT_EQ(K4VCommissionStatus::Loading, provider->getStatus());
    server->hold(false);
    ASSERT_TRUE(server->waitIdle());
    EXPECT_EQ(K4VCommissionStatus::Ready, provider->getStatus());
    // The listener must have seen exactly two changes, Loading then Ready, in that order.
    EXPECT_EQ((std::vector<K4VCommissionStatus>{K4VCommissionStatus::Loading, K4VCommissionStatus::Ready}),
              listener->statuses);
    provider->commissionsChanged();
    ASSERT_TRUE(server->waitIdle());
    // commissionsChanged produces one onNeedUpdateCommissions once the server goes idle.
    EXPECT_EQ(1, listener->updates.load());

    Owned<IK4VCommissionDescriptionsCollection> rules(provider->getCommissionDescriptions("1", "01234567"));
    ASSERT_TRUE(rules);
    ASSERT_EQ(2, rules->size());
    Owned<IK4VCommissionDescription> open(rules->get(0));
    EXPECT_EQ(K4VCommissionStage::OpenCommission, open->getStage());
    EXPECT_EQ(K4VCommissionUnitType::PerLot, open->getUnitType());
    EXPECT_DOUBLE_EQ(0.04, open->getCommissionValue());
    EXPECT_EQ(nullptr, rules->get(2));
    // An unknown offer gives null, while offer "11" gives an empty collection, so callers must
    // tell no data from no rules.
    EXPECT_EQ(nullptr, provider->getCommissionDescriptions("999", "01234567"));
    EXPECT_EQ(0, Owned<IK4VCommissionDescriptionsCollection>(provider->getCommissionDescriptions("11", "01234567"))->size());

    auto eurusdRow = offerRow("1"), goldRow = offerRow("10"), unknownRow = offerRow("999");
    auto usdRow = accountRow("01234567"), eurRow = accountRow("01234568");
    IK4VOfferTableRow *eurusd = eurusdRow.get(), *gold = goldRow.get(), *unknown = unknownRow.get();
    IK4VAccountTableRow *usd = usdRow.get(), *eur = eurRow.get();
    // 100 lots of 1000 at 0.04 a lot, each way.
    EXPECT_DOUBLE_EQ(4.0, provider->calcOpenCommission(eurusd, usd, 100000, "B", 1.0852));
    EXPECT_DOUBLE_EQ(8.0, provider->calcTotalCommission(eurusd, usd, 100000, "S", 1.0852, 1.09));
    EXPECT_DOUBLE_EQ(1.5, provider->calcCloseCommission(gold, usd, 1000, "B", 2031.0));
    // 0.5 basis point of the notional in euros, at least 2.
    EXPECT_DOUBLE_EQ(2.0, provider->calcOpenCommission(eurusd, eur, 10000, "B", 1.0852));
    double mid = (1.08512 + 1.08526) / 2;
    // To the cent, as the server charges it (50.00046...).
    EXPECT_NEAR(std::round(1000000 * 1.0852 / mid * 0.5 / 10000 * 100) / 100,
                provider->calcOpenCommission(eurusd, eur, 1000000, "B", 1.0852), 1e-9);
    // 6200 is 6.2 lots × 0.04 = 0.248, which rounds to the cent as 0.25.
    EXPECT_DOUBLE_EQ(0.25, provider->calcOpenCommission(eurusd, usd, 6200, "B", 1.0852));
    // An unknown offer, a side other than B or S, and a null offer each give 0 rather than an
    // error.
    EXPECT_EQ(0.0, provider->calcOpenCommission(unknown, usd, 1000, "B", 1.0));
    EXPECT_EQ(0.0, provider->calcOpenCommission(eurusd, usd, 1000, "X", 1.0));
    EXPECT_EQ(0.0, provider->calcOpenCommission(nullptr, usd, 1000, "B", 1.0));
    provider->unsubscribe(listener.get());
    // A second unsubscribe of a listener already gone is tolerated.
    provider->unsubscribe(listener.get());
}

namespace {

// Not reference-counted, unlike the commission listener; it lives on the test's stack and forwards
// each status to a std::function.
struct RolloverListener : IK4VRolloverProviderListener
{
    std::function<void(K4VRolloverStatus)> onStatus;
    void onStatusChanged(K4VRolloverStatus status) override { onStatus(status); }
};

} // namespace

TEST_F(LedgerTest, RolloverRefreshAndValues)
{
    Owned<RolloverProvider> provider(new RolloverProvider(server));
    std::mutex mutex;
    std::vector<K4VRolloverStatus> seen;
    RolloverListener listener;
    listener.onStatus = [&](K4VRolloverStatus s) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(s);
    };
    provider->subscribe(&listener);
    auto usdjpyRow = offerRow("2");
    auto usdRow = accountRow("01234567");
    IK4VOfferTableRow *usdjpy = usdjpyRow.get();
    IK4VAccountTableRow *usd = usdRow.get();
    EXPECT_EQ(K4VRolloverStatus::NotLoaded, provider->getStatus());
    // Before any refresh the status is NotLoaded and rollover reads 0.
    EXPECT_EQ(0.0, provider->getRolloverBuy(usdjpy, usd));
    server->hold(true);
    // The held server keeps the refresh pending, so Loading is visible right after the call.
    provider->refreshRolloverProfiles();
    EXPECT_EQ(K4VRolloverStatus::Loading, provider->getStatus());
    server->hold(false);
    ASSERT_TRUE(server->waitIdle());
    EXPECT_EQ((std::vector<K4VRolloverStatus>{K4VRolloverStatus::Loading, K4VRolloverStatus::Ready}), seen);
    // One lot's day: the yen profile (19.4 long, -23.5 short) in dollars.
    double mid = (151.203 + 151.218) / 2;
    // The yen figure per lot is divided by the USD/JPY mid, turning it into dollars for the USD
    // account.
    EXPECT_NEAR(19.4 / mid, provider->getRolloverBuy(usdjpy, usd), 1e-12);
    EXPECT_NEAR(-23.5 / mid, provider->getRolloverSell(usdjpy, usd), 1e-12);
    // A refresh while disconnected ends in FailToLoad rather than keeping the previous status.
    server->connected = false;
    provider->refreshRolloverProfiles();
    ASSERT_TRUE(server->waitIdle());
    EXPECT_EQ(K4VRolloverStatus::FailToLoad, provider->getStatus());
    provider->unsubscribe(&listener);
}

// One lot's day of an instrument (in its quote currency, at a rate of 1) and
// what a trading day books for an amount: the figure × amount ÷ lot, to the
// cent, half a cent away from zero, worked out by hand.
struct RolloverDay
{
    const char *instrument;
    bool buy;
    double perLot;
    int amount;
    int lot;
    double booked;
};

class RolloverOfDayTest : public ::testing::TestWithParam<RolloverDay>
{
};

// The per-lot figure at a rate of 1 must equal the profile, and the day's booking must be perLot ×
// amount ÷ lot to the cent, e.g. -0.055 × 7000 ÷ 1000 = -0.385 → -0.39.
TEST_P(RolloverOfDayTest, OneLotTimesTheLotsToTheCent)
{
    const RolloverDay c = GetParam();
    EXPECT_DOUBLE_EQ(c.perLot, rolloverPerLot(c.instrument, c.buy, 1.0));
    const double booked = rolloverOfDay(rolloverPerLot(c.instrument, c.buy, 1.0), c.amount, c.lot);
    EXPECT_DOUBLE_EQ(c.booked, booked);
    // A rounded-away figure must come out as +0, never -0.
    EXPECT_FALSE(std::signbit(booked) && booked == 0.0) << "-0";
}

const RolloverDay kRolloverDays[] = {
    {"EUR/USD", true, -0.055, 7000, 1000, -0.39},   // -0.385: half a cent away from zero
    {"EUR/USD", false, 0.025, 3000, 1000, 0.08},    // 0.075
    {"EUR/USD", true, -0.055, 1000, 1000, -0.06},   // -0.055
    {"EUR/USD", true, -0.055, 23000, 1000, -1.27},  // -1.265, a double a shade inside it
    {"NZD/USD", true, -0.005, 29000, 1000, -0.15},  // -0.145, likewise
    {"EUR/USD", false, 0.025, 10000, 1000, 0.25},
    {"NZD/USD", true, -0.005, 1000, 1000, -0.01},   // half a cent is a cent
    {"AUD/USD", false, 0.008, 1000, 1000, 0.01},
    {"XAU/USD", true, -0.205, 10, 1, -2.05},        // ten ounces
    {"XAU/USD", true, -0.205, 3, 1, -0.62},         // -0.615
    {"XAU/USD", true, -0.205, 5, 1, -1.03},         // -1.025, a double a shade inside it
    {"XAU/USD", false, 0.065, 7, 1, 0.46},          // 0.455
    {"XAG/USD", true, -0.215, 150, 50, -0.65},      // three lots of 50 ounces: -0.645
    {"XAG/USD", false, 0.045, 50, 50, 0.05},        // 0.045
    {"XAG/USD", false, 0.045, 250, 50, 0.23},       // 0.225, a double a shade inside it
    {"US30", true, -6.315, 1, 1, -6.32},
    {"US30", false, 0.965, 3, 1, 2.9},              // 2.895
    {"GBP/JPY", false, -29.2, 2000, 1000, -58.4},
    {"ABC/XYZ", true, 0.0, 1000, 1000, 0.0},        // no profile
    {"EUR/USD", true, -0.055, 1000, 0, 0.0},        // no lot
};

// Names are index, the instrument's alphanumeric characters, side and amount (e.g.
// "0_EURUSD_buy_7000"); the index keeps names unique, since the two EUR/USD buy 1000 rows differ
// only in lot.
INSTANTIATE_TEST_SUITE_P(Profiles, RolloverOfDayTest, ::testing::ValuesIn(kRolloverDays),
                         [](const ::testing::TestParamInfo<RolloverDay> &info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char *c = info.param.instrument; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name + (info.param.buy ? "_buy_" : "_sell_") + std::to_string(info.param.amount);
                         });

TEST(RolloverOfDay, AFigureBelowHalfACentIsNothingNeverMinusZero)
{
    // -0.004 × 1000 ÷ 1000 is below half a cent and must give positive zero.
    EXPECT_FALSE(std::signbit(rolloverOfDay(-0.004, 1000, 1000)));
    EXPECT_EQ(0.0, rolloverOfDay(-0.004, 1000, 1000));
    EXPECT_EQ(0.0, rolloverOfDay(0.0049, 1, 1));
}

// The server's one rounding (toCents; roundTo for other decimals): half away
// from zero on the decimal figure. Most of these figures are held as a double a
// shade below the half (1.005 is 1.00499999999999989...), which a plain
// std::round(value * 100) / 100 takes down; the expected figures are the
// decimal ones rounded by hand.
struct DecimalHalf
{
    const char *figure;
    double value;
    int digits;
    double rounded;
};

/// "1.005 to 2 decimals", "1.45 to 1 decimal": the figure and where it is rounded to.
std::string roundingOf(const DecimalHalf &c)
{
    // Used in failure messages and by PrintTo so a failing case is named by its decimal figure
    // instead of the double's bytes.
    return std::string(c.figure) + " to " + std::to_string(c.digits) + (c.digits == 1 ? " decimal" : " decimals");
}

// gtest picks up this overload to print the parameter of a failing case.
void PrintTo(const DecimalHalf &c, std::ostream *os) { *os << roundingOf(c); }

class DecimalRoundingTest : public ::testing::TestWithParam<DecimalHalf>
{
};

TEST_P(DecimalRoundingTest, HalfAwayFromZeroOnTheDecimalFigure)
{
    const DecimalHalf c = GetParam();
    // Two decimals go through toCents, any other count through roundTo.
    const double rounded = c.digits == 2 ? standin::toCents(c.value) : standin::roundTo(c.value, c.digits);
    char got[40];
    // %.17g prints enough digits to tell neighbouring doubles apart, showing exactly what came
    // back.
    std::snprintf(got, sizeof got, "%.17g", rounded);
    EXPECT_EQ(c.rounded, rounded) << roundingOf(c) << " gave " << got;
    EXPECT_FALSE(rounded == 0.0 && std::signbit(rounded)) << roundingOf(c) << ": -0.0";
    // For two decimals this checks toCents and roundTo(value, 2) agree on every figure.
    EXPECT_EQ(rounded, standin::roundTo(c.value, c.digits)) << "toCents is roundTo(value, 2)";
}

const DecimalHalf kDecimalHalves[] = {
    {"1.005", 1.005, 2, 1.01},            // held as 1.00499999999999989...
    {"0.285", 0.285, 2, 0.29},            // 0.28499999999999997...
    {"-0.385", -0.385, 2, -0.39},         // -0.38500000000000000888...
    {"0.145", 0.145, 2, 0.15},
    {"1.015", 1.015, 2, 1.02},
    {"-1.025", -1.025, 2, -1.03},
    {"2.675", 2.675, 2, 2.68},
    {"0.565", 0.565, 2, 0.57},
    {"-10.235", -10.235, 2, -10.24},
    {"0.125", 0.125, 2, 0.13},            // a binary half
    {"-0.005", -0.005, 2, -0.01},
    {"1234567.885", 1234567.885, 2, 1234567.89},
    {"-0.7 x 11000 / 20000", -0.7 * 11000 / 20000, 2, -0.39}, // the share of a partial close
    {"-1.05 x 29000 / 30000", -1.05 * 29000 / 30000, 2, -1.02},
    {"-2.05 x 5 / 10", -2.05 * 5 / 10, 2, -1.03},
    {"0.39 x 3 / 6", 0.39 * 3 / 6, 2, 0.2},
    {"0.1 + 0.2", 0.1 + 0.2, 2, 0.3},     // a sum off the cent by a hair
    {"-0.2 + -0.4", -0.2 + -0.4, 2, -0.6},
    {"0.28499", 0.28499, 2, 0.28},        // below the half: down
    {"0.2850001", 0.2850001, 2, 0.29},
    {"-0.0049", -0.0049, 2, 0.0},         // nothing, never -0.0
    {"-0.001", -0.001, 2, 0.0},
    {"-0.0", -0.0, 2, 0.0},
    {"1.234565", 1.234565, 5, 1.23457},  // a rate to its digits
    {"151.2105", 151.2105, 3, 151.211},
    {"1.45", 1.45, 1, 1.5},              // points to a tenth
    {"-0.04", -0.04, 1, 0.0},
    // From 1e14 units of the last decimal on, where 15 digits hold whole units
    // only, up to 2^52 units (4503599627370496).
    {"1234567890123.456", 1234567890123.456, 2, 1234567890123.46},
    {"-1234567890123.456", -1234567890123.456, 2, -1234567890123.46},
    {"1000000000000.005", 1000000000000.005, 2, 1000000000000.01}, // at 1e14 cents
    {"1234567890123.005", 1234567890123.005, 2, 1234567890123.01}, // held as ...0048828125
    {"-31415926535897.055", -31415926535897.055, 2, -31415926535897.06}, // held as ...0546875
    {"1234567890123.445", 1234567890123.445, 2, 1234567890123.45},
    {"4503599627370495.5", 4503599627370495.5, 0, 4503599627370496.0}, // a half below 2^52
    {"-4503599627370495.5", -4503599627370495.5, 0, -4503599627370496.0},
    // From 2^52 units on doubles lie more than half a unit apart: as they are.
    // (The double nearest 45035996273705.02 is 45035996273705.0234375.)
    {"45035996273705.015625", 45035996273705.015625, 2, 45035996273705.015625},
    {"140737488355328.03125", 140737488355328.03125, 2, 140737488355328.03125}, // past 2^53 cents
    {"9007199254740994", 9007199254740994.0, 0, 9007199254740994.0}, // 2^53 + 2
};

INSTANTIATE_TEST_SUITE_P(Figures, DecimalRoundingTest, ::testing::ValuesIn(kDecimalHalves),
                         [](const ::testing::TestParamInfo<DecimalHalf> &info) {
                             // Figures contain dots, signs and spaces, which are not allowed in
                             // test names, so the index names them.
                             return "figure_" + std::to_string(info.index);
                         });

// toCents on an exact figure (money worked out from rates' decimal values):
// the figure itself decides, rounded once, half a cent away from zero; the
// expected cents are worked by hand from the fractions.
struct ExactCents
{
    const char *figure;
    long long num;
    long long den;
    // A second factor the figure is divided by; 0 means there is no conversion, and the figure
    // counts as nothing.
    long long divisor; ///< the figure is num / den / divisor (a conversion that divides)
    double cents;
};

void PrintTo(const ExactCents &c, std::ostream *os) { *os << c.figure; }

class ExactCentsTest : public ::testing::TestWithParam<ExactCents>
{
};

TEST_P(ExactCentsTest, HalfACentAwayFromZeroOnTheExactFigure)
{
    const ExactCents c = GetParam();
    standin::Exact figure, divisor;
    figure.num = c.num;
    figure.den = c.den;
    divisor.num = c.divisor;
    // The Exact quotient is rounded to cents once, from the exact fraction rather than from a
    // double.
    const double cents = standin::toCents(figure / divisor);
    EXPECT_EQ(c.cents, cents) << c.figure;
    EXPECT_FALSE(cents == 0.0 && std::signbit(cents)) << c.figure << ": -0.0";
    // A result already to the cent must come back unchanged when rounded again as a double.
    EXPECT_EQ(cents, standin::toCents(cents)) << c.figure << ": the double of a figure to the cent";
}

// First row: 50 × 250000 × 270888 ÷ (10^5 × 2 × 10^5) = 169.305 exactly, so it rounds up to
// 169.31, although its double lies just below the half.
const ExactCents kExactCents[] = {
    // EUR/GBP 0.86768 to 0.86818, 250000, at GBP/USD's mid (1.35435 + 1.35453) / 2:
    // 50/10^5 x 250000 x 270888/(2 x 10^5) = 169.305 (in binary 169.30499999998133).
    {"0.0005 x 250000 x 1.35444", 50LL * 250000 * 270888, 100000LL * 200000, 1, 169.31},
    {"-0.0005 x 250000 x 1.35444", -50LL * 250000 * 270888, 100000LL * 200000, 1, -169.31},
    // Below the half by less than 15 significant digits see: down.
    {"169.30499999999999", 16930499999999999LL, 100000000000000LL, 1, 169.3},
    {"169.3050000000001", 1693050000000001LL, 10000000000000LL, 1, 169.31},
    // Quotients (a figure in yen divided by USD/JPY's mid).
    {"1 / 8", 1, 1, 8, 0.13},
    {"-1 / 8", -1, 1, 8, -0.13},
    {"1 / -8", 1, 1, -8, -0.13},
    {"2 / 3", 2, 1, 3, 0.67},
    {"-1 / 3", -1, 1, 3, -0.33},
    {"1000 / 152.213", 1000LL * 1000, 1, 152213, 6.57},   // 6.5697...
    {"-0.005 / 1", -5, 1000, 1, -0.01},
    {"-0.0049999 / 1", -49999, 10000000, 1, 0.0},           // nothing, never -0.0
    {"0 / 1.5", 0, 1, 3, 0.0},
    {"3 / 0", 3, 1, 0, 0.0},                                 // no conversion: nothing
};

INSTANTIATE_TEST_SUITE_P(Figures, ExactCentsTest, ::testing::ValuesIn(kExactCents),
                         [](const ::testing::TestParamInfo<ExactCents> &info) {
                             return "figure_" + std::to_string(info.index);
                         });

// The listener blocks inside its first notification; unsubscribe, called from another thread
// meanwhile, must not return until that notification ends, and no later status may reach the
// listener.
TEST_F(LedgerTest, RolloverUnsubscribeWaitsForTheNotificationInProgress)
{
    Owned<RolloverProvider> provider(new RolloverProvider(server));
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, letGo = false, finished = false;
    std::atomic<int> calls{0};
    RolloverListener listener;
    // Marks entry, wakes the test and then waits until letGo, holding the notification open.
    listener.onStatus = [&](K4VRolloverStatus) {
        ++calls;
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return letGo; });
        finished = true;
    };
    provider->subscribe(&listener);
    provider->refreshRolloverProfiles();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Proceeds only once a notification is actually in progress, failing after 10 seconds
        // otherwise.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    // Atomic because the main thread reads it while the unsubscriber sets it.
    std::atomic<bool> returned{false};
    std::thread unsubscriber([&] {
        provider->unsubscribe(&listener);
        returned = true;
        std::lock_guard<std::mutex> lock(mutex);
        // Checked under the mutex, where finished is written, so the flag read is the listener's
        // own.
        EXPECT_TRUE(finished); // no notification was running when it returned
        cv.notify_all();
    });
    {
        // Let the notification finish only once the unsubscriber has had its chance
        // to return early; it must not.
        std::unique_lock<std::mutex> lock(mutex);
        // Gives unsubscribe up to 100 ms to return early; returning while the notification still
        // runs would fail the next check.
        cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned.load(); });
        EXPECT_FALSE(returned.load());
        // Only now may the notification finish, letting the blocked unsubscribe return.
        letGo = true;
        cv.notify_all();
    }
    unsubscriber.join();
    ASSERT_TRUE(server->waitIdle());
    // One call means the later Ready status was not delivered after unsubscribing.
    EXPECT_EQ(1, calls.load()); // the ready status did not reach it
}

// A listener may call unsubscribe from inside its own notification without waiting on itself; it
// then receives no further status.
TEST_F(LedgerTest, RolloverListenerMayUnsubscribeItselfWhileNotified)
{
    Owned<RolloverProvider> provider(new RolloverProvider(server));
    std::atomic<int> calls{0};
    RolloverListener listener;
    listener.onStatus = [&](K4VRolloverStatus) {
        ++calls;
        provider->unsubscribe(&listener);
    };
    provider->subscribe(&listener);
    provider->refreshRolloverProfiles();
    ASSERT_TRUE(server->waitIdle());
    EXPECT_EQ(1, calls.load());
}

TEST_F(LedgerTest, ConfirmationMailRequestNamesTheMessage)
{
    Owned<RequestFactory> factory(new RequestFactory(server));
    // A message row carrying only MsgID "77".
    auto message = tableRow<IK4VMessageTableRow>(K4VTable::Messages, "MsgID", "77");
    Owned<IK4VRequest> request(factory->createConfirmationMailRequest(message.get()));
    ASSERT_TRUE(request);
    // The request keeps the row's message id, and the server answers it with a CommandResponse.
    EXPECT_EQ("77", Request::from(request.get())->messageId);
    EXPECT_EQ(K4VResponseType::CommandResponse, evaluateRequest(*server, *Request::from(request.get())).responseType);
    auto unnamed = tableRow<IK4VMessageTableRow>(K4VTable::Messages, "MsgID", "");
    // A row whose MsgID is empty is refused at creation.
    EXPECT_FALSE(Owned<IK4VRequest>(factory->createConfirmationMailRequest(unnamed.get())));
    EXPECT_STREQ("The message row has no message id", factory->getLastError());
}
