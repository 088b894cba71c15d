// The Python classes of requests, value maps and the request factory, over the
// stand-in's factory without a session.

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <vantrel/IK4VRequestFactory.h>
#include <vantrel/IK4VValueMap.h>

#include "K4V/K4VRequest.h"
#include "PythonTest.h"
#include "Utils/PythonPointer.h"
#include "RequestsTestServer.h"
#include "../../standin/vantrel/requests/Request.h"
#include "../../standin/vantrel/requests/RequestFactory.h"
#include "../../standin/vantrel/requests/RequestsCommon.h"
#include "../../standin/vantrel/requests/ValueMap.h"

namespace bp = boost::python;
using namespace standin::requests;

namespace {

// Used as the shared_ptr deleter for the factory handed to Python: it releases the factory instead
// of deleting it, once the last Python or C++ owner of the pointer goes.
void releaseFactory(IK4VRequestFactory *factory)
{
    factory->release();
}

class RequestBindings : public roviveve_test::PythonNamespaceTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        // The mark is taken before the server and factory exist, so expectUnchanged in TearDown
        // sees whatever the test leaves alive.
        mLedger = roviveve_test::RequestsLedgerMark();
        mServer = std::make_shared<roviveve_test::TestServer>();
        makeNamespace("import roviveve as r\nP = r.K4VRequestParamsEnum\nimport gc\n");
        // The session hands factories out; without one, wrap the stand-in's here.
        const bp::converter::registration *reg =
            bp::converter::registry::query(bp::type_id<boost::shared_ptr<IK4VRequestFactory>>());
        // The converter is registered only if none exists, because fixtures in one process run
        // SetUp many times and Boost.Python warns when a to-Python converter is registered twice.
        if (!reg || !reg->m_to_python)
            bp::register_ptr_to_python<boost::shared_ptr<IK4VRequestFactory>>();
        ns()["factory"] = bp::object(boost::shared_ptr<IK4VRequestFactory>(new RequestFactory(mServer), &releaseFactory));
    }
    void TearDown() override
    {
        dropNamespace();
        // Collecting after the namespace is gone frees requests and value maps caught in cycles
        // before the ledger check.
        bp::exec("import gc\ngc.collect()\n", bp::dict(), bp::dict());
        {
            // The server is destroyed with the interpreter lock dropped, as in the provider tests.
            tavrix2::python::WGILSafety unlocked;
            mServer.reset();
        }
        mLedger.expectUnchanged();
        PythonTest::TearDown();
    }

private:
    std::shared_ptr<roviveve_test::TestServer> mServer;
    roviveve_test::RequestsLedgerMark mLedger;
};

} // namespace

TEST_F(RequestBindings, ValueMapSettersReachTheLibrary)
{
    py("m = factory.create_value_map()\n"
       "m.set_string(P.OFFER_ID, '1')\n"
       "m.set_string(P.CUSTOM_ID, None)\n"
       "m.set_double(P.RATE, 1.25)\n"
       "m.set_int(P.AMOUNT, 3000)\n"
       "m.set_boolean(P.NET_QUANTITY, True)\n");
    // ValueMap::from turns the interface pointer back into the concrete map so the stored values
    // can be read; the null check below guards those reads.
    ValueMap *map = ValueMap::from(bp::extract<IK4VValueMap *>(ns()["m"])());
    ASSERT_NE(nullptr, map);
    auto values = map->values();
    EXPECT_EQ("1", values[K4VRequestParamsEnum::OfferID].text);
    // set_string with None stores the NullString type rather than an empty string.
    EXPECT_EQ(ParamValue::Type::NullString, values[K4VRequestParamsEnum::CustomID].type);
    EXPECT_EQ(1.25, values[K4VRequestParamsEnum::Rate].number);
    EXPECT_EQ(3000, values[K4VRequestParamsEnum::Amount].integer);
    EXPECT_TRUE(values[K4VRequestParamsEnum::NetQuantity].flag);
}

TEST_F(RequestBindings, ValueMapChildrenCloneAndClear)
{
    // A clone of m taken before clear keeps both children; get_child out of range gives None
    // rather than raising, and keys must be the enum, so a plain 6 raises TypeError.
    py("m = factory.create_value_map()\n"
       "c = factory.create_value_map()\n"
       "c.set_int(P.AMOUNT, 1)\n"
       "m.append_child(c)\n"
       "m.append_child(c.clone())\n"
       "assert m.children_count == 2 and len(m) == 2\n"
       "assert isinstance(m.get_child(0), r.K4VValueMap)\n"
       "assert m.get_child(2) is None and m.get_child(-1) is None\n"
       "copy = m.clone()\n"
       "m.clear()\n"
       "assert len(m) == 0 and len(copy) == 2\n"
       "del c\n"
       "try:\n"
       "    m.set_int(6, 1)\n"
       "    raise AssertionError('a plain int key was accepted')\n"
       "except TypeError:\n"
       "    pass\n");
}

// Failed factory calls return None and leave their text in last_error, and a successful call
// resets last_error to None; a missing value map or account is reported the same way rather than
// raised.
TEST_F(RequestBindings, FactoryRequestsAndLastError)
{
    py("m = factory.create_value_map()\n"
       "m.set_string(P.COMMAND, r.Constants.Commands.CREATE_ORDER)\n"
       "m.set_string(P.ORDER_TYPE, 'XX')\n"
       "assert factory.create_order_request(m) is None\n"
       "assert factory.last_error.startswith(\"Unknown order type 'XX'\"), factory.last_error\n"
       "for t in (r.K4VTableType.OFFERS, r.K4VTableType.SUMMARY):\n"
       "    q = factory.create_refresh_table_request(t)\n"
       "    assert isinstance(q, r.K4VRequest) and q.request_id.isdigit()\n"
       "assert factory.last_error is None\n"
       "assert factory.create_refresh_table_request(r.K4VTableType.TABLE_UNKNOWN) is None\n"
       "assert factory.last_error == 'Unknown table -1'\n"
       "assert factory.create_refresh_table_request_by_account(r.K4VTableType.ORDERS, None) is None\n"
       "assert factory.last_error == 'The account is not specified'\n"
       "try:\n"
       "    factory.create_refresh_table_request(1)\n"
       "    raise AssertionError('a plain int table was accepted')\n"
       "except TypeError:\n"
       "    pass\n"
       "assert factory.create_order_request(None) is None\n"
       "assert factory.last_error == 'The value map is not specified'\n");
}

// Builds an OCO value map with two order children and checks that the request has two child
// requests with three distinct ids; indexing out of range raises IndexError while
// get_child_request gives None.
TEST_F(RequestBindings, ChildRequestsByIndexAndIteration)
{
    py("C = r.Constants\n"
       "def order(kind):\n"
       "    m = factory.create_value_map()\n"
       "    m.set_string(P.COMMAND, C.Commands.CREATE_ORDER)\n"
       "    m.set_string(P.ORDER_TYPE, kind)\n"
       "    m.set_string(P.ACCOUNT_ID, '01234567')\n"
       "    m.set_string(P.OFFER_ID, '1')\n"
       "    m.set_string(P.BUY_SELL, C.BUY)\n"
       "    m.set_int(P.AMOUNT, 1000)\n"
       "    m.set_double(P.RATE, 1.1)\n"
       "    return m\n"
       "oco = factory.create_value_map()\n"
       "oco.set_string(P.COMMAND, C.Commands.CREATE_OCO)\n"
       "oco.append_child(order(C.Orders.LIMIT_ENTRY))\n"
       "oco.append_child(order(C.Orders.STOP_ENTRY))\n"
       "q = factory.create_order_request(oco)\n"
       "assert q is not None, factory.last_error\n"
       "assert q.size == q.children_count == len(q) == 2\n"
       "kids = list(q)\n"
       "assert len(kids) == 2 and all(isinstance(k, r.K4VRequest) for k in kids)\n"
       "assert len({q.request_id, kids[0].request_id, kids[1].request_id}) == 3\n"
       "assert q.get_child_request(2) is None and q.get_child_request(-1) is None\n"
       "for bad in (2, -1):\n"
       "    try:\n"
       "        q[bad]\n"
       "        raise AssertionError('index %d was accepted' % bad)\n"
       "    except IndexError as e:\n"
       "        assert str(e) == 'Index out of bounds'\n"
       "a, b = q.get_child_request(0), q[0]\n"
       "assert a is not b and a.request_id == b.request_id\n"
       "del a, b, kids, q\n"
       "leaf = factory.create_refresh_table_request(r.K4VTableType.TRADES)\n"
       "assert len(leaf) == 0 and list(leaf) == []\n");
}

namespace {

// from, to, weekends and mode are the range expected after success, and they are ignored when
// error is set.
struct FillCase
{
    const char *name;
    const char *args; ///< after the request
    double from, to;
    bool weekends;
    K4VCandleOpenPriceMode mode;
    const char *error; ///< the Python error, or nullptr
};

class FillSnapshotTime : public RequestBindings, public ::testing::WithParamInterface<FillCase>
{
};

} // namespace

// A refused call must leave the preset range of 1.0 and 2.0 untouched; a date-only value, a string
// or an int is refused with ValueError, and microseconds do not change the stored start.
TEST_P(FillSnapshotTime, ConvertsBothDatesBeforeTheLibrary)
{
    using tavrix2::python::K4VRequestHelper;
    // A snapshot request as the factory makes it, handed to Python.
    auto *request = new Request(Request::Kind::MarketDataSnapshot);
    // The preset 1.0 and 2.0 differ from every expected result, so a refused call can be told
    // apart by the range staying unchanged.
    Request::TimeRange preset;
    preset.from = 1.0;
    preset.to = 2.0;
    request->setTimeRange(preset);
    // This reference lets the test read the range and release it at the end, whenever the Python
    // wrapper goes.
    request->addRef();
    ns()["q"] = bp::object(tavrix2::python::makePythonPointer<K4VRequestHelper>(
        new K4VRequestHelper(request), &tavrix2::python::DefaultCustomDeleter<K4VRequestHelper>));
    // The exception is caught in Python and turned into "Type: message" text, so both outcomes are
    // compared as strings; success leaves None, which str turns into "None".
    py(std::string("import datetime\nD = datetime.datetime\nM = r.K4VCandleOpenPriceMode\n"
                   "try:\n"
                   "    factory.fill_market_data_snapshot_request_time(q") +
       GetParam().args + ")\n"
                         "    error = None\n"
                         "except Exception as e:\n"
                         "    error = '%s: %s' % (type(e).__name__, e)\n");
    std::string error = bp::extract<std::string>(bp::str(ns()["error"]))();
    Request::TimeRange range = request->timeRange();
    if (GetParam().error)
    {
        EXPECT_EQ(GetParam().error, error);
        EXPECT_EQ(1.0, range.from); // untouched
        EXPECT_EQ(2.0, range.to);
    }
    else
    {
        EXPECT_EQ("None", error);
        // DOUBLE_EQ allows for rounding in the date-to-day-number conversion.
        EXPECT_DOUBLE_EQ(GetParam().from, range.from);
        EXPECT_DOUBLE_EQ(GetParam().to, range.to);
        EXPECT_EQ(GetParam().weekends, range.includeWeekends);
        EXPECT_EQ(GetParam().mode, range.candleOpenPriceMode);
    }
    request->release();
}

// 45658.5 is 2025-01-01 12:00.
INSTANTIATE_TEST_SUITE_P(
    Dates, FillSnapshotTime,
    ::testing::Values(
        FillCase{"RequestAlone", "", 0.0, 0.0, false, K4VCandleOpenPriceMode::PreviousClose, nullptr},
        FillCase{"NoneAndDate", ", None, D(2025, 1, 1, 12)", 0.0, 45658.5, false,
                 K4VCandleOpenPriceMode::PreviousClose, nullptr},
        FillCase{"MicrosecondsDropped", ", D(2025, 1, 1, 12, 0, 0, 999999), None, True, M.FIRST_TICK", 45658.5,
                 0.0, true, K4VCandleOpenPriceMode::FirstTick, nullptr},
        FillCase{"StringStart", ", 'x', D(2025, 1, 1)", 0, 0, false, K4VCandleOpenPriceMode::PreviousClose,
                 "ValueError: Expected DateTime type"},
        FillCase{"DateEnd", ", None, datetime.date(2025, 1, 1)", 0, 0, false,
                 K4VCandleOpenPriceMode::PreviousClose, "ValueError: Expected DateTime type"},
        FillCase{"IntStart", ", 5", 0, 0, false, K4VCandleOpenPriceMode::PreviousClose,
                 "ValueError: Expected DateTime type"}),
    [](const ::testing::TestParamInfo<FillCase> &info) { return std::string(info.param.name); });

// None is refused with a TypeError naming the expected type, while a request of the wrong kind
// does not raise and only sets last_error.
TEST_F(RequestBindings, FillRefusesNoneAndOtherRequests)
{
    py("try:\n"
       "    factory.fill_market_data_snapshot_request_time(None)\n"
       "    raise AssertionError('None was accepted')\n"
       "except TypeError as e:\n"
       "    assert str(e) == 'The request must be a K4VRequest, not None', str(e)\n"
       "q = factory.create_refresh_table_request(r.K4VTableType.OFFERS)\n"
       "factory.fill_market_data_snapshot_request_time(q)\n"
       "assert factory.last_error == 'The request is not a market data snapshot request'\n");
}
