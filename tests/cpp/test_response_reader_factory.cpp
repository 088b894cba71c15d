// create_reader over a factory and responses of the test's own: the response
// types that no server sends, null readers, and the references each reader
// kind ends up holding.

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <vantrel/IK4VGenericTableResponseReader.h>
#include <vantrel/IK4VResponse.h>
#include <vantrel/IK4VResponseReaderFactory.h>
#include <vantrel/IK4VTablesUpdatesReader.h>

#include "K4V/K4VResponse.h"
#include "CountedFake.h"
#include "PythonTest.h"

namespace bp = boost::python;

namespace {

using roviveve_test::Counted;

// Reports whatever int it was built with as its response type, so the tests can feed createReader
// types that no enumerator names as well as the ones it handles; the request id is always null.
class FakeResponse : public Counted<IK4VResponse>
{
public:
    explicit FakeResponse(int type) : mType(type) {}
    K4VResponseType getType() override { return static_cast<K4VResponseType>(mType); }
    const char *getRequestId() override { return nullptr; }

private:
    int mType;
};

// An empty offers reader that exists only to be handed out by FakeFactory, so that its reference
// count shows how many references the wrapped Python readers hold.
class FakeTableReader : public Counted<IK4VOffersTableResponseReader>
{
public:
    int size() override { return 0; }
    IK4VTableColumnCollection *getColumns() override { return nullptr; }
    const void *getCell(int, int) override { return nullptr; }
    bool isCellValid(int, int) override { return false; }
    K4VTable getType() override { return K4VTable::Offers; }
    IK4VRow *getGenericRow(int) override { return nullptr; }
    IK4VOfferRow *getRow(int) override { return nullptr; }
};

// A batch of `count` updates in which every row getter returns null, so Python must cope with
// updates whose rows are absent.
class FakeUpdatesReader : public Counted<IK4VTablesUpdatesReader>
{
public:
    // A fixed fractional time, so the Python side's `server_time` conversion can be checked
    // against one known moment.
    double getServerTime() override { return 45000.5; }
    int size() override { return count; }
    K4VTableUpdateType getUpdateType(int) override { return K4VTableUpdateType::Insert; }
    K4VTable getUpdateTable(int) override { return K4VTable::Orders; }
    IK4VOfferRow *getOfferRow(int) override { return nullptr; }
    IK4VAccountRow *getAccountRow(int) override { return nullptr; }
    IK4VOrderRow *getOrderRow(int) override { return nullptr; }
    IK4VTradeRow *getTradeRow(int) override { return nullptr; }
    IK4VClosedTradeRow *getClosedTradeRow(int) override { return nullptr; }
    IK4VMessageRow *getMessageRow(int) override { return nullptr; }
    /// Updates of orders whose rows the library does not give.
    int count = 0;
};

/// Hands out its one table reader and its one updates reader (or null when
/// `empty`), counting the calls.
class FakeFactory : public Counted<IK4VResponseReaderFactory>
{
public:
    // Only this and the offers reader below ever hand out an object; every other create call
    // returns null, which createReader must turn into None.
    IK4VTablesUpdatesReader *createTablesUpdatesReader(IK4VResponse *) override { return give(updates); }
    IK4VMarketDataSnapshotResponseReader *createMarketDataSnapshotReader(IK4VResponse *) override { return none(); }
    IK4VMarketDataResponseReader *createMarketDataReader(IK4VResponse *) override { return none(); }
    IK4VLevel2MarketDataUpdatesReader *createLevel2MarketDataReader(IK4VResponse *) override { return none(); }
    IK4VOffersTableResponseReader *createOffersTableReader(IK4VResponse *) override { return give(table); }
    IK4VAccountsTableResponseReader *createAccountsTableReader(IK4VResponse *) override { return none(); }
    IK4VOrdersTableResponseReader *createOrdersTableReader(IK4VResponse *) override { return none(); }
    IK4VTradesTableResponseReader *createTradesTableReader(IK4VResponse *) override { return none(); }
    IK4VClosedTradesTableResponseReader *createClosedTradesTableReader(IK4VResponse *) override { return none(); }
    IK4VMessagesTableResponseReader *createMessagesTableReader(IK4VResponse *) override { return none(); }
    IK4VOrderResponseReader *createOrderResponseReader(IK4VResponse *) override { return none(); }
    IK4VLastOrderUpdateResponseReader *createLastOrderUpdateResponseReader(IK4VResponse *) override
    {
        return none();
    }
    IK4VSystemPropertiesReader *createSystemPropertiesReader(IK4VResponse *) override { return none(); }
    // Counted like the create calls; its bool answer reaches Python unchanged as a `bool` object,
    // as the margin test checks for both values.
    bool processMarginRequirementsResponse(IK4VResponse *) override
    {
        ++calls;
        return marginAnswer;
    }

    FakeTableReader table;
    FakeUpdatesReader updates;
    // When true, `give` returns null even for the two supported kinds, which is used to test the
    // null-reader path.
    bool empty = false;
    bool marginAnswer = false;
    // Counts every factory call, including ones that return null, so a test can tell that
    // createReader asked nothing at all.
    int calls = 0;

private:
    // Adds a reference before returning, because the caller takes ownership of the returned
    // reader: two live offers readers leave `table` at 1 + 2 = 3.
    template <class R>
    R *give(R &reader)
    {
        ++calls;
        if (empty)
            return nullptr;
        reader.addRef();
        return &reader;
    }
    // A single `nullptr_t` return converts to each of the reader pointer types, so one helper
    // serves every unsupported create call.
    std::nullptr_t none()
    {
        ++calls;
        return nullptr;
    }
};

class ResponseReaderFactory : public roviveve_test::PythonTest
{
protected:
    // Imports the module before each test, so its Python classes exist before any reader is
    // wrapped and named.
    void SetUp() override
    {
        PythonTest::SetUp();
        run("import roviveve\n");
    }

    // The bare Python class name of the wrapped object, e.g. "bool" or "K4VTablesUpdatesReader".
    std::string typeName(const bp::object &object) { return Py_TYPE(object.ptr())->tp_name; }

    FakeFactory factory;
};

TEST_F(ResponseReaderFactory, TypesWithoutAReaderGiveNoneWithoutAskingTheLibrary)
{
    for (int type : {-1, -2, 10, 15, 1000})
    {
        FakeResponse response(type);
        EXPECT_TRUE(tavrix2::python::createReader(&factory, &response).is_none()) << type;
    }
    // A zero count shows that these response types are rejected before the factory is consulted.
    EXPECT_EQ(0, factory.calls);
    FakeResponse offers(3);
    EXPECT_TRUE(tavrix2::python::createReader(&factory, nullptr).is_none());
    EXPECT_TRUE(tavrix2::python::createReader(nullptr, &offers).is_none());
    // A null factory or a null response also gives None without a factory call.
    EXPECT_EQ(0, factory.calls);
}

TEST_F(ResponseReaderFactory, MarginRequirementsGiveTheLibrarysAnswer)
{
    FakeResponse margins(11);
    for (bool answer : {true, false})
    {
        factory.marginAnswer = answer;
        bp::object result = tavrix2::python::createReader(&factory, &margins);
        EXPECT_EQ("bool", typeName(result));
        EXPECT_EQ(answer, bp::extract<bool>(result)());
    }
    // One call for each of the two answers.
    EXPECT_EQ(2, factory.calls);
}

TEST_F(ResponseReaderFactory, EachReaderHoldsExactlyOneReferenceUntilPythonDropsIt)
{
    FakeResponse offers(3), updates(0), accounts(2);
    {
        bp::object first = tavrix2::python::createReader(&factory, &offers);
        bp::object second = tavrix2::python::createReader(&factory, &offers);
        EXPECT_EQ("K4VGenericTableResponseReader", typeName(first));
        // Each call makes its own Python wrapper, even though both share the factory's one table
        // reader.
        EXPECT_NE(first.ptr(), second.ptr());
        EXPECT_EQ(3, factory.table.refs.load());
        bp::object batch = tavrix2::python::createReader(&factory, &updates);
        EXPECT_EQ("K4VTablesUpdatesReader", typeName(batch));
        EXPECT_EQ(2, factory.updates.refs.load());
        // The library has no accounts reader for it: None.
        EXPECT_TRUE(tavrix2::python::createReader(&factory, &accounts).is_none());
    }
    // Once the wrappers go out of scope, each reader is back to its own single reference, and the
    // responses show that no reference to them was kept.
    EXPECT_EQ(1, factory.table.refs.load());
    EXPECT_EQ(1, factory.updates.refs.load());
    EXPECT_EQ(1, offers.refs.load());
    EXPECT_EQ(1, updates.refs.load());

    // The factory now returns null for the supported kinds too, and each of those must come back
    // as None.
    factory.empty = true;
    EXPECT_TRUE(tavrix2::python::createReader(&factory, &offers).is_none());
    EXPECT_TRUE(tavrix2::python::createReader(&factory, &updates).is_none());
}

TEST_F(ResponseReaderFactory, ResponsePropertiesAndBatchesWithoutRows)
{
    FakeResponse updates(0);
    updates.addRef();
    bp::dict ns;
    // The deleter releases the response when Python drops it, so the addRef just above balances it
    // and the count ends back at 1.
    ns["response"] = bp::object(boost::shared_ptr<IK4VResponse>(&updates, [](IK4VResponse *r) { r->release(); }));
    ns["factory"] = bp::object(
        boost::shared_ptr<IK4VResponseReaderFactory>(&factory, [](IK4VResponseReaderFactory *f) { f->release(); }));
    // Balances the release done by the factory's deleter; it only has to happen before `ns` is
    // cleared.
    factory.addRef();
    try
    {
        bp::exec("import roviveve as r, datetime\n"
                 "assert response.type == r.K4VResponseType.TABLES_UPDATES and response.request_id is None\n"
                 "empty = factory.create_reader(response)\n"
                 "assert (empty.size, len(empty), list(empty), empty.get(0)) == (0, 0, [], None)\n"
                 "assert empty.server_time == datetime.datetime(2023, 3, 15, 12, 0, 0)\n",
                 ns, ns);
        // The factory's updates reader now reports two updates, all rowless, so Python should see
        // `None` for each row.
        factory.updates.count = 2;
        bp::exec("rowless = factory.create_reader(response)\n"
                 "assert len(rowless) == 2 and list(rowless) == [None, None] and rowless.get(1) is None\n"
                 "assert rowless.get_update_table(1) == r.K4VTableType.ORDERS and rowless.get_order_row(1) is None\n",
                 ns, ns);
    }
    catch (const bp::error_already_set &)
    {
        // Turns a failed Python assertion into a test failure that carries the Python error text,
        // instead of letting the exception escape.
        ADD_FAILURE() << roviveve_test::takePythonError();
    }
    // Dropping the namespace runs the shared_ptr deleters, which must happen before the counts are
    // checked.
    ns.clear();
    EXPECT_EQ(1, updates.refs.load());
    EXPECT_EQ(1, factory.refs.load());
    EXPECT_EQ(1, factory.updates.refs.load());
}

} // namespace
