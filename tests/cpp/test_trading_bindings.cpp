// The Python classes of the trading settings and margins, and the typed-row
// dispatch, over the simulated server's book without a session (the Python tests
// read the same settings through a logged-in session's login rules).

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <vantrel/IK4VTradingSettingsProvider.h>

#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "PythonTest.h"
#include "../../standin/vantrel/server/Settings.h"
#include "../../standin/vantrel/server/Support.h"
#include "../../standin/vantrel/rows/Rows.h"
#include "../../standin/vantrel/trading/Market.h"
#include "../../standin/vantrel/trading/TradingSettings.h"
#include "../../standin/vantrel/time/Clock.h"

namespace bp = boost::python;

namespace {

// Deleter for the shared_ptr handed to Python: when the last owner drops it, the provider gets
// release() instead of delete.
void releaseProvider(IK4VTradingSettingsProvider *provider) { provider->release(); }

/// The ledger's lines of the kinds with live objects.
std::string liveObjects()
{
    // Keeps each ledger line whose text does not end in " 0", so only kinds with a nonzero count
    // remain; for example, of two lines ending " 3" and " 0", only the first is kept.
    std::string text = standin::ledger::text(), result;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // A last line with no newline still counts, since end falls back to the text's length.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // A line too short to hold " 0", even an empty one, is kept.
        if (line.size() < 2 || line.compare(line.size() - 2, 2, " 0") != 0)
            result += line + "\n";
        start = end + 1;
    }
    return result;
}

/// `row` as Python makes it, with a reference of its own.
bp::object typed(const standin::trading::RowPtr &row)
{
    // makeTypedRowObject takes over one reference, as the dispatch test's ledger check shows;
    // adding one first leaves the RowPtr's own reference intact, so the caller can reset it
    // without freeing the row under Python.
    row->addRef();
    return tavrix2::python::makeTypedRowObject(row.get());
}

class TradingBindings : public roviveve_test::PythonNamespaceTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        // The snapshot is taken before the book exists, so TearDown's comparison covers everything
        // the book and the test create.
        mLedger = liveObjects();
        mBook = std::make_shared<standin::Book>();
        standin::UserInfo user;
        user.name = "trading_bindings";
        user.accounts = {"01100001"};
        // The clock of the tests' settings (a Wednesday afternoon), as a session would set it.
        standin::clock::follow(standin::Settings::fromEnvironment());
        standin::trading::seedBook(*mBook, user, standin::Settings::fromEnvironment());
        makeNamespace("import roviveve as r\nimport datetime\nimport gc\n");
        // Stops SetUp unless a to-Python converter for
        // boost::shared_ptr<IK4VTradingSettingsProvider> is registered, because the assignment
        // below could not convert the provider without one.
        const bp::converter::registration *reg =
            bp::converter::registry::query(bp::type_id<boost::shared_ptr<IK4VTradingSettingsProvider>>());
        ASSERT_TRUE(reg && reg->m_to_python);
        ns()["provider"] = bp::object(boost::shared_ptr<IK4VTradingSettingsProvider>(
            standin::trading::createTradingSettingsProvider(mBook), &releaseProvider));
        // The true and false arguments give the same account as a table row and as a plain row,
        // which AccountArgumentsAndMarginObjects passes interchangeably.
        ns()["account"] = typed(standin::trading::tableRows(*mBook, K4VTable::Accounts, true).at(0));
        ns()["plain_account"] = typed(standin::trading::tableRows(*mBook, K4VTable::Accounts, false).at(0));
        ns()["offer"] = typed(standin::trading::tableRows(*mBook, K4VTable::Offers, true).at(0));
        const standin::Offer &eurusd = mBook->offers.at(0);
        const standin::Offer &usdjpy = mBook->offers.at(1);
        // The mids let the Python table derive the rate-dependent margins, for example USD/JPY's
        // mmr as 3300 divided by this mid, rounded to two places.
        ns()["eurusd_mid"] = (eurusd.bid + eurusd.ask) / 2.0;
        ns()["usdjpy_mid"] = (usdjpy.bid + usdjpy.ask) / 2.0;
    }
    void TearDown() override
    {
        // Order matters: Python's references go first and a collection pass frees any cycles, so
        // resetting the book drops the last owner and the ledger can match the SetUp snapshot.
        dropNamespace();
        bp::exec("import gc\ngc.collect()\n", bp::dict(), bp::dict());
        mBook.reset();
        EXPECT_EQ(mLedger, liveObjects());
        PythonTest::TearDown();
    }

    std::shared_ptr<standin::Book> mBook;

private:
    std::string mLedger;
};

// Each row of the table gives one instrument's conditional distances, quantity limits, lot size,
// market status and margins; a None margin tuple means all three margins equal the mmr without
// three levels, and the unknown instrument gives zeros and an undefined status.
TEST_F(TradingBindings, SettingsOfEachKindOfInstrumentAsATable)
{
    py(R"(
M = r.K4VMarketStatus
# instrument: cond. distance, min, max, lot, market, mmr, (mmr, emr, lmr, three levels)
table = {
    "EUR/USD": (2, 1000, 5000000, 1000, M.MARKET_STATUS_OPEN, 33.0, (33.0, 33.0, 33.0, False)),
    "USD/JPY": (2, 1000, 5000000, 1000, M.MARKET_STATUS_OPEN, round(3300 / usdjpy_mid, 2), None),
    "XAU/USD": (50, 1, 1000, 1, M.MARKET_STATUS_OPEN, 100.0, (100.0, 150.0, 125.0, True)),
    "US30": (5, 1, 1000, 1, M.MARKET_STATUS_OPEN, 200.0, (200.0, 300.0, 250.0, True)),
    "GER30": (20, 1, 1000, 1, M.MARKET_STATUS_CLOSED, round(170 * eurusd_mid, 2),
              (round(170 * eurusd_mid, 2), round(170 * eurusd_mid, 2) * 1.5, round(170 * eurusd_mid, 2) * 1.25, True)),
    "ABC/XYZ": (0, 0, 0, 0, M.MARKET_STATUS_UNDEFINED, 0.0, (0.0, 0.0, 0.0, False)),
}
for instrument, (dist, least, most, lot, market, mmr, margins) in table.items():
    got = (provider.get_cond_dist_stop_for_trade(instrument), provider.get_cond_dist_limit_for_trade(instrument),
           provider.get_cond_dist_entry_stop(instrument), provider.get_cond_dist_entry_limit(instrument))
    assert got == (dist,) * 4, (instrument, got)
    assert provider.get_min_quantity(instrument, account) == least, instrument
    assert provider.get_max_quantity(instrument, account) == most, instrument
    assert provider.get_base_unit_size(instrument, account) == lot, instrument
    assert provider.get_market_status(instrument) == market, instrument
    assert abs(provider.get_mmr(instrument, account) - mmr) < 1e-9, (instrument, provider.get_mmr(instrument, account))
    m = provider.get_margins(instrument, account)
    assert isinstance(m, r.K4VMargins)
    if margins is None:
        margins = (mmr, mmr, mmr, False)
    got = (m.mmr, m.emr, m.lmr, m.is_3level_margin())
    assert all(abs(a - b) < 1e-9 for a, b in zip(got[:3], margins[:3])) and got[3] is margins[3], (instrument, got)
assert (provider.min_trailing_step, provider.max_trailing_step) == (1, 300)
)");
}

TEST_F(TradingBindings, AccountArgumentsAndMarginObjects)
{
    // Accounts may be a table row, a plain row or None, while an offer row, a string or an int
    // raises TypeError; margin objects are new on each call, read-only, and survive a sibling's
    // collection.
    py(R"(
# A table row, a plain row and None (the library's first account) are all accounts.
for who in (account, plain_account, None):
    assert provider.get_min_quantity("EUR/USD", who) == 1000
    assert provider.get_mmr("EUR/USD", who) == 33.0
for wrong in ((offer,), ("EUR/USD",), (5,)):
    try:
        provider.get_min_quantity("EUR/USD", *wrong)
    except TypeError:
        pass
    else:
        raise AssertionError(wrong)
try:
    provider.get_market_status(5)
except TypeError:
    pass
else:
    raise AssertionError("an int instrument")
first, second = provider.get_margins("XAU/USD", account), provider.get_margins("XAU/USD", account)
assert first is not second and (first.mmr, second.mmr) == (100.0, 100.0)
del second
gc.collect()
assert first.emr == 150.0
for name in ("mmr", "emr", "lmr"):
    try:
        setattr(first, name, 1.0)
    except AttributeError:
        pass
    else:
        raise AssertionError(name)
assert callable(first.is_3level_margin)
for cls in (r.K4VMargins, r.K4VTradingSettingsProvider):
    try:
        cls()
    except RuntimeError:
        pass
    else:
        raise AssertionError(cls)
assert r.K4VTradingSettingsProvider.__doc__.startswith("Checks trading settings.")
)");
}

TEST_F(TradingBindings, EveryCellOfASummaryRow)
{
    standin::trading::RowPtr live = standin::trading::tableRows(*mBook, K4VTable::Summary, true).at(0);
    standin::trading::RowPtr plain = standin::trading::tableRows(*mBook, K4VTable::Summary, false).at(0);
    ns()["live"] = typed(live);
    ns()["plain"] = typed(plain);
    // Resetting the C++ handles leaves the Python objects as the only owners, which TearDown's
    // ledger check then covers.
    live.reset();
    plain.reset();
    // Each cell must read the same by index, by library column id, by the column's own id and as
    // an attribute, and must have the Python type its column code names.
    py(R"(
columns = ("OfferID:S DefaultSortOrder:I Instrument:S SellNetPL:F SellNetPLPip:F SellAmount:F SellAvgOpen:F "
        "BuyClose:F SellClose:F BuyAvgOpen:F BuyAmount:F BuyNetPL:F BuyNetPLPip:F Amount:F GrossPL:F "
        "NetPL:F RolloverInterestSum:F UsedMargin:F UsedMarginBuy:F UsedMarginSell:F Commission:F "
        "CloseCommission:F Dividends:F")
types = {"S": str, "F": float, "I": int}
assert type(live) is r.K4VSummaryTableRow and type(plain) is r.K4VSummaryRow
for row in (live, plain):
    cols = row.columns
    assert len(cols) == len(columns.split())
    for index, item in enumerate(columns.split()):
        library_id, kind = item.split(":")
        name = cols.get(index).id
        value = row[index]
        assert type(value) is types[kind], (library_id, value)
        assert row[library_id] == getattr(row, library_id) == row[name] == getattr(row, name) == value, library_id
assert (live.instrument, live.buy_amount, live.amount) == ("EUR/USD", 10000.0, 10000.0)
assert live.used_margin == live.used_margin_buy > 0
)");
}

TEST_F(TradingBindings, TypedRowDispatchByReportedTableAndInterface)
{
    using standin::rows::CustomRowBuilder;
    struct Case
    {
        int reported;
        const char *expected;
    };
    // Reported values -1, 7 and 100 fall back to a plain K4VRow, while 2 and 0 make the dispatch
    // return None.
    const Case cases[] = {{-1, "K4VRow"}, {7, "K4VRow"}, {100, "K4VRow"}, {2, "NoneType"}, {0, "NoneType"}};
    for (const Case &c : cases)
    {
        // Counting rows before each case checks that dropping the result frees the built row,
        // including when the dispatch returns None.
        const long long rowsBefore = standin::ledger::counter("row").load();
        IK4VRow *row = CustomRowBuilder(static_cast<K4VTable>(c.reported)).text("OrderID", "1").build();
        bp::object object = tavrix2::python::makeTypedRowObject(row);
        EXPECT_EQ(std::string(c.expected), std::string(Py_TYPE(object.ptr())->tp_name)) << c.reported;
        // Rebinding object drops the only reference to the Python result, so the row count can be
        // compared right after.
        object = bp::object();
        EXPECT_EQ(rowsBefore, standin::ledger::counter("row").load()) << c.reported;
    }
    // A row of the book's orders: the table-row and the plain classes.
    ns()["table_row"] = typed(standin::trading::tableRows(*mBook, K4VTable::Orders, true).at(0));
    // The table-row and plain classes of the same order must agree on order_id.
    ns()["plain_row"] = typed(standin::trading::tableRows(*mBook, K4VTable::Orders, false).at(0));
    py("assert type(table_row) is r.K4VOrderTableRow and type(plain_row) is r.K4VOrderRow\n"
       "assert table_row.order_id == plain_row.order_id and table_row.status == 'W'\n");
}

} // namespace
