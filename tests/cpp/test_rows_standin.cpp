// The stand-in's rows and columns, tested directly: the columns of each table,
// the typed getters, which interfaces a row offers, immutable snapshots and the
// changed cells of a replacement, the builder's checks and reference counting.

#include <gtest/gtest.h>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VSummaryRow.h>
#include <vantrel/IK4VTradeRow.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "../../standin/vantrel/rows/Rows.h"
#include "K4V/ColumnNames/ColumnNames.h"
#include "RowsLedger.h"
#include "Utils/AutoRelease.h"
#include "registration.h"

using standin::rows::CustomRowBuilder;
using standin::rows::LiveKind;
using standin::rows::RowValues;
using standin::rows::sampleValues;

namespace {

// Shortens the column type enum for the switch in CellsFollowTheirColumnsTypes.
typedef IK4VTableColumn::K4VTableColumnType Type;

/// Checks that a test gives back every row, column and collection it made.
class StandinRowsTest : public ::testing::Test
{
protected:
    // A new mark per test, so TearDown compares against what existed when this test began.
    void SetUp() override { mLedger = roviveve_test::RowsLedgerMark(); }
    void TearDown() override { mLedger.expectUnchanged(); }

private:
    roviveve_test::RowsLedgerMark mLedger;
};

// Gathers the ids into a set, which drops order and duplicates. Order is checked separately in the
// test that uses it, and each column is released as soon as its id is copied.
std::set<std::string> ids(IK4VTableColumnCollection *columns)
{
    std::set<std::string> out;
    for (int i = 0; i < columns->size(); ++i)
    {
        AutoRelease<IK4VTableColumn> column(columns->get(i));
        out.insert(column->getId());
    }
    return out;
}

// ------------------------------------------------------------ per table

struct TableCase
{
    const char *name;
    K4VTable table;
    // Expected size of createColumns(table, false) and of a row from buildRow.
    int rowColumns;   // columns a response row shows
    // Expected size of createColumns(table, true) and of a row from buildTableRow.
    int tableColumns; // columns a row of the live table shows
    // Library id of the key column, which must also be the first column in both collections.
    const char *key;
    // Whether a row offers the table's row and table-row interfaces.
    bool (*isRow)(IK4VRow *);
    bool (*isTableRow)(IK4VRow *);
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

// dynamic_cast needs RTTI. It returns null when the row's object does not derive from I.
template <class I>
bool offers(IK4VRow *row)
{
    return dynamic_cast<I *>(row) != nullptr;
}

// Messages and Summary have the same count in both kinds, so they compute no extra columns.
// ClosedTrades and Summary have keys named like other tables' keys.
const TableCase kTables[] = {
    {"Offers", K4VTable::Offers, 27, 34, "OfferID", offers<IK4VOfferRow>, offers<IK4VOfferTableRow>},
    {"Accounts", K4VTable::Accounts, 17, 25, "AccountID", offers<IK4VAccountRow>,
     offers<IK4VAccountTableRow>},
    {"Orders", K4VTable::Orders, 38, 46, "OrderID", offers<IK4VOrderRow>, offers<IK4VOrderTableRow>},
    {"Trades", K4VTable::Trades, 19, 31, "TradeID", offers<IK4VTradeRow>, offers<IK4VTradeTableRow>},
    {"ClosedTrades", K4VTable::ClosedTrades, 28, 31, "TradeID", offers<IK4VClosedTradeRow>,
     offers<IK4VClosedTradeTableRow>},
    {"Messages", K4VTable::Messages, 8, 8, "MsgID", offers<IK4VMessageRow>,
     offers<IK4VMessageTableRow>},
    {"Summary", K4VTable::Summary, 23, 23, "OfferID", offers<IK4VSummaryRow>,
     offers<IK4VSummaryTableRow>},
};

// Adds the per-table parameter to the reference check of StandinRowsTest.
class StandinTableTest : public StandinRowsTest, public ::testing::WithParamInterface<TableCase>
{
};

// Checks both column sets against the name tables, then checks that the response columns are an
// ordered subset of the live ones and that the key comes first.
TEST_P(StandinTableTest, ColumnsAreThoseOfTheColumnNameTables)
{
    const TableCase &c = GetParam();
    AutoRelease<IK4VTableColumnCollection> rowColumns(standin::rows::createColumns(c.table, false));
    AutoRelease<IK4VTableColumnCollection> tableColumns(standin::rows::createColumns(c.table, true));
    EXPECT_EQ(c.rowColumns, rowColumns->size());
    EXPECT_EQ(c.tableColumns, tableColumns->size());

    // Every column of the live table, and only those, under the ids of the tables
    // (filled here when the module has not been imported in this process).
    tavrix2::python::initColumnsNames();
    std::set<std::string> listed;
    // at() throws if the table has no entry in the name table, which fails the test with an
    // exception.
    for (const auto &entry : tavrix2::python::gCamelCaseColumnsNames.at(c.table))
        listed.insert(entry.first);
    // Compared as sets, so this checks membership only; the loop below checks order.
    EXPECT_EQ(listed, ids(tableColumns.get()));

    // A response row shows the live table's columns but the computed ones, in
    // the same order.
    int at = 0;
    for (int i = 0; i < rowColumns->size(); ++i)
    {
        AutoRelease<IK4VTableColumn> column(rowColumns->get(i));
        bool found = false;
        for (; at < tableColumns->size() && !found; ++at)
        {
            AutoRelease<IK4VTableColumn> candidate(tableColumns->get(at));
            found = std::strcmp(candidate->getId(), column->getId()) == 0;
        }
        EXPECT_TRUE(found) << column->getId();
    }

    // Both the response and the live collection must report the key column, marked as key, and
    // place it first.
    for (IK4VTableColumnCollection *columns : {rowColumns.get(), tableColumns.get()})
    {
        AutoRelease<IK4VTableColumn> key(columns->getKeyColumn());
        ASSERT_TRUE(key);
        EXPECT_STREQ(c.key, key->getId());
        EXPECT_TRUE(key->isKey());
        AutoRelease<IK4VTableColumn> first(columns->get(0));
        EXPECT_STREQ(c.key, first->getId());
    }
}

// buildRow gives only the table's row interface; buildTableRow gives both. Each kind shows its own
// column count.
TEST_P(StandinTableTest, RowsOfferTheirKindsInterfaces)
{
    const TableCase &c = GetParam();
    const RowValues values = sampleValues(c.table);
    AutoRelease<IK4VRow> row(values.buildRow());
    AutoRelease<IK4VRow> tableRow(values.buildTableRow());
    EXPECT_TRUE(c.isRow(row.get()));
    EXPECT_FALSE(c.isTableRow(row.get()));
    EXPECT_TRUE(c.isRow(tableRow.get()));
    EXPECT_TRUE(c.isTableRow(tableRow.get()));
    EXPECT_EQ(c.table, row->getTableType());
    EXPECT_EQ(c.table, tableRow->getTableType());
    AutoRelease<IK4VTableColumnCollection> rowColumns(row->getColumns());
    AutoRelease<IK4VTableColumnCollection> tableColumns(tableRow->getColumns());
    EXPECT_EQ(c.rowColumns, rowColumns->size());
    EXPECT_EQ(c.tableColumns, tableColumns->size());
}

// Variant 2 sets every cell. Each cell is read through the pointer type its column's type implies.
TEST_P(StandinTableTest, CellsFollowTheirColumnsTypes)
{
    const TableCase &c = GetParam();
    const RowValues values = sampleValues(c.table, 2);
    AutoRelease<IK4VRow> row(values.buildTableRow());
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    for (int i = 0; i < columns->size(); ++i)
    {
        AutoRelease<IK4VTableColumn> column(columns->get(i));
        const char *id = column->getId();
        const void *cell = row->getCell(i);
        // ASSERT stops the test here, because the switch below would dereference a null cell.
        ASSERT_NE(nullptr, cell) << id;
        switch (column->getType())
        {
        case Type::Integer: EXPECT_EQ(values.integer(id), *static_cast<const int *>(cell)) << id; break;
        case Type::Double:
        // A date cell is stored as a double, the same as a double cell.
        case Type::Date: EXPECT_EQ(values.real(id), *static_cast<const double *>(cell)) << id; break;
        case Type::String: EXPECT_STREQ(values.text(id), static_cast<const char *>(cell)) << id; break;
        case Type::Boolean: EXPECT_EQ(values.boolean(id), *static_cast<const bool *>(cell)) << id; break;
        }
        // A row built from values alone replaces nothing, so no cell counts as changed.
        EXPECT_FALSE(row->isCellChanged(i));
    }
    // Out-of-range indexes give a null cell and no change at the library level.
    EXPECT_EQ(nullptr, row->getCell(columns->size()));
    EXPECT_EQ(nullptr, row->getCell(-1));
    EXPECT_FALSE(row->isCellChanged(columns->size()));
}

// Names each instantiation after TableCase::name.
INSTANTIATE_TEST_SUITE_P(Tables, StandinTableTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase> &info) {
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------ typed getters

TEST_F(StandinRowsTest, TypedGettersReadTheirCells)
{
    AutoRelease<IK4VOfferTableRow> offer(sampleValues(K4VTable::Offers).build<IK4VOfferTableRow>());
    EXPECT_STREQ("EUR/USD", offer->getInstrument());
    EXPECT_EQ(1.08421, offer->getBid());
    EXPECT_EQ(5, offer->getDigits());
    EXPECT_EQ(0.1, offer->getPipCost());
    EXPECT_TRUE(offer->isBidValid());
    EXPECT_TRUE(offer->isFractionalPipSizeValid());

    RowValues accountValues = sampleValues(K4VTable::Accounts);
    AutoRelease<IK4VAccountTableRow> account(accountValues.build<IK4VAccountTableRow>());
    EXPECT_STREQ("1002345", account->getAccountID());
    // The sample values are consistent: equity is balance plus gross P/L, and usable margin is
    // equity minus used margin.
    EXPECT_EQ(account->getBalance() + account->getGrossPL(), account->getEquity());
    EXPECT_EQ(account->getEquity() - account->getUsedMargin(), account->getUsableMargin());
    EXPECT_FALSE(account->getMaintenanceFlag());

    AutoRelease<IK4VTradeTableRow> trade(sampleValues(K4VTable::Trades).build<IK4VTradeTableRow>());
    EXPECT_STREQ("1", trade->getOfferID());
    EXPECT_EQ(offer->getBid(), trade->getClose()); // a buy closes at the bid
    // P/L in points is (close - open) / point size, with NEAR allowing for rounding.
    EXPECT_NEAR((trade->getClose() - trade->getOpenRate()) / offer->getPointSize(), trade->getPL(), 1e-9);
    // Gross P/L is points times pip cost times amount in thousands.
    EXPECT_NEAR(trade->getPL() * offer->getPipCost() * trade->getAmount() / 1000.0, trade->getGrossPL(),
                1e-9);

    AutoRelease<IK4VMessageRow> message(sampleValues(K4VTable::Messages).build<IK4VMessageRow>());
    EXPECT_STREQ("Dealing desk", message->getFrom());
    EXPECT_FALSE(message->getHTMLFragmentFlag());

    AutoRelease<IK4VOrderRow> order(sampleValues(K4VTable::Orders).build<IK4VOrderRow>());
    EXPECT_TRUE(order->getWorkingIndicator());
    EXPECT_EQ(10000, order->getAmount());

    AutoRelease<IK4VSummaryTableRow> summary(sampleValues(K4VTable::Summary).build<IK4VSummaryTableRow>());
    // The summary sample's gross P/L equals that of the trade sample.
    EXPECT_EQ(trade->getGrossPL(), summary->getGrossPL());
}

TEST_F(StandinRowsTest, SamplesDifferByVariant)
{
    // Every table value from 0 up to Summary is used here, once per variant.
    for (int t = 0; t <= static_cast<int>(K4VTable::Summary); ++t)
    {
        const K4VTable table = static_cast<K4VTable>(t);
        AutoRelease<IK4VTableColumnCollection> columns(standin::rows::createColumns(table, false));
        AutoRelease<IK4VTableColumn> key(columns->getKeyColumn());
        std::set<std::string> keys;
        for (int variant = 0; variant < 4; ++variant)
            keys.insert(sampleValues(table, variant).text(key->getId()));
        // Four variants give four distinct key values, so samples of different variants are
        // distinct rows of a table.
        EXPECT_EQ(4u, keys.size()) << t;
    }
}

// ------------------------------------------------------------ snapshots and changes

TEST_F(StandinRowsTest, BuiltRowsNeverChange)
{
    // Built rows copy their values: changing the RowValues afterwards leaves rows already built
    // unchanged.
    RowValues values = sampleValues(K4VTable::Offers);
    AutoRelease<IK4VOfferTableRow> first(values.build<IK4VOfferTableRow>());
    values.set("Bid", 2.0).set("Instrument", "X/Y");
    AutoRelease<IK4VOfferTableRow> second(values.build<IK4VOfferTableRow>());
    EXPECT_EQ(1.08421, first->getBid());
    EXPECT_STREQ("EUR/USD", first->getInstrument());
    EXPECT_EQ(2.0, second->getBid());
    EXPECT_STREQ("X/Y", second->getInstrument());
}

// Checks which cells a replacement row reports as changed, and that computed values survive
// copying from a live row into a response row.
TEST_F(StandinRowsTest, ReplacementReportsTheCellsThatDiffer)
{
    AutoRelease<IK4VOfferTableRow> first(sampleValues(K4VTable::Offers).build<IK4VOfferTableRow>());
    RowValues next = RowValues::of(first.get());
    // The change set is found by comparing with the replaced row's values at build time, so
    // setting an equal value counts as no change.
    next.set("Ask", first->getAsk());               // the same value: unchanged
    // Only the final value counts, not the history of sets, so setting Bid back to its old value
    // leaves it unchanged.
    next.set("Bid", 1.5).set("Bid", first->getBid()); // back to the same: unchanged
    // Making a field invalid counts as a change even though its value is untouched.
    next.set("High", 1.09).set("QuoteID", "Q-2").setValid("Volume", false);
    AutoRelease<IK4VOfferTableRow> second(next.build<IK4VOfferTableRow>());
    AutoRelease<IK4VTableColumnCollection> columns(second->getColumns());
    std::set<std::string> changed;
    for (int i = 0; i < columns->size(); ++i)
        if (second->isCellChanged(i))
        {
            AutoRelease<IK4VTableColumn> column(columns->get(i));
            changed.insert(column->getId());
        }
    EXPECT_EQ((std::set<std::string>{"High", "QuoteID", "Volume"}), changed);
    EXPECT_FALSE(second->isVolumeValid());

    // A response row copied from a live row keeps the computed values.
    AutoRelease<IK4VOfferRow> inResponse(RowValues::of(second.get()).build<IK4VOfferRow>());
    EXPECT_EQ(0.1, RowValues::of(inResponse.get()).real("PipCost"));
}

TEST_F(StandinRowsTest, AbsentTextIsANullCell)
{
    // A RowValues with no sample, so every column starts unset.
    RowValues values(K4VTable::Messages);
    // The cast picks the text overload of set; a bare nullptr would not say which overload to use.
    values.set("Text", static_cast<const char *>(nullptr));
    EXPECT_EQ(nullptr, values.text("Text"));
    AutoRelease<IK4VMessageRow> row(values.build<IK4VMessageRow>());
    EXPECT_EQ(nullptr, row->getText());
    EXPECT_STREQ("", row->getSubject()); // an unset text is empty, not absent
}

// ------------------------------------------------------------ builder checks

TEST_F(StandinRowsTest, BuilderRefusesWhatTheTableDoesNotHave)
{
    // Every refused call throws std::invalid_argument before any row is built.
    RowValues offer(K4VTable::Offers);
    EXPECT_THROW(offer.set("AccountID", "1"), std::invalid_argument);        // no such column
    EXPECT_THROW(offer.set("Bid", "1.1"), std::invalid_argument);            // a text for a double
    EXPECT_THROW(offer.set("Digits", 5.0), std::invalid_argument);           // a double for an int
    EXPECT_THROW(offer.setDate("Bid", 1.0), std::invalid_argument);          // not a date column
    // A null column id is refused rather than looked up.
    EXPECT_THROW(offer.set(nullptr, 1), std::invalid_argument);
    EXPECT_THROW(offer.build<IK4VOrderRow>(), std::invalid_argument);        // another table
    EXPECT_THROW(RowValues(K4VTable::Unknown), std::invalid_argument);
    // 7 is outside the table enum, so the constructor refuses it like Unknown.
    EXPECT_THROW(RowValues(static_cast<K4VTable>(7)), std::invalid_argument);
    EXPECT_THROW(standin::rows::createColumns(K4VTable::Unknown, false), std::invalid_argument);
    // An int is accepted for a double column and read back as a double.
    EXPECT_NO_THROW(offer.set("PointSize", 1)); // an int widens into a double column
    EXPECT_EQ(1.0, offer.real("PointSize"));

    AutoRelease<IK4VRow> custom(CustomRowBuilder(K4VTable::Offers).text("OfferID", "1").build());
    // of() accepts only rows the sample builder made. A custom row, or null, is refused.
    EXPECT_THROW(RowValues::of(custom.get()), std::invalid_argument);
    EXPECT_THROW(RowValues::of(nullptr), std::invalid_argument);
}

TEST_F(StandinRowsTest, CustomRowsOfferTheGenericInterfaceOnly)
{
    // key() marks OrderID as the key. A custom row offers only IK4VRow, even when its table has a
    // typed interface.
    AutoRelease<IK4VRow> row(CustomRowBuilder(K4VTable::Orders).text("OrderID", "5").key().build());
    EXPECT_EQ(K4VTable::Orders, row->getTableType());
    EXPECT_EQ(nullptr, dynamic_cast<IK4VOrderRow *>(row.get()));
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    AutoRelease<IK4VTableColumn> key(columns->getKeyColumn());
    ASSERT_TRUE(key);
    EXPECT_STREQ("OrderID", key->getId());
    EXPECT_STREQ("5", static_cast<const char *>(row->getCell(0)));
}

// ------------------------------------------------------------ columns

TEST_F(StandinRowsTest, CollectionsFindExactIdsOnly)
{
    // find matches the library id exactly: the snake-case name, a lower-cased id and null all give
    // null. Out-of-range indexes give null too.
    AutoRelease<IK4VTableColumnCollection> columns(standin::rows::createColumns(K4VTable::Trades, true));
    AutoRelease<IK4VTableColumn> found(columns->find("GrossPL"));
    ASSERT_TRUE(found);
    EXPECT_EQ(Type::Double, found->getType());
    EXPECT_FALSE(found->isKey());
    EXPECT_EQ(nullptr, columns->find("gross_pl"));
    EXPECT_EQ(nullptr, columns->find("grosspl"));
    EXPECT_EQ(nullptr, columns->find(nullptr));
    EXPECT_EQ(nullptr, columns->get(-1));
    EXPECT_EQ(nullptr, columns->get(columns->size()));
}

TEST_F(StandinRowsTest, ColumnOutlivesItsCollectionAndRow)
{
    // A column taken from a collection keeps its own reference. After the row and the collection
    // go, it stays alive and counted until released.
    const long long before = standin::rows::liveCount(LiveKind::Column);
    IK4VTableColumn *column = nullptr;
    {
        AutoRelease<IK4VRow> row(CustomRowBuilder(K4VTable::Unknown).integer("Lonely", 1).build());
        AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
        column = columns->get(0);
    }
    EXPECT_STREQ("Lonely", column->getId());
    EXPECT_EQ(before + 1, standin::rows::liveCount(LiveKind::Column));
    // release returns 0, so this was the last reference, and TearDown's ledger check sees
    // everything given back.
    EXPECT_EQ(0, column->release());
}

TEST_F(StandinRowsTest, CollectionsHandOutTheirOwnColumns)
{
    // Counts before any row is built, to show below that handing out columns and collections
    // allocates nothing.
    const long long columnsBefore = standin::rows::liveCount(LiveKind::Column);
    const long long collectionsBefore = standin::rows::liveCount(LiveKind::ColumnCollection);
    AutoRelease<IK4VRow> first(sampleValues(K4VTable::Offers).buildRow());
    AutoRelease<IK4VRow> second(sampleValues(K4VTable::Offers, 1).buildRow());
    AutoRelease<IK4VRow> tableRow(sampleValues(K4VTable::Offers).buildTableRow());
    AutoRelease<IK4VTableColumnCollection> columns(first->getColumns());
    AutoRelease<IK4VTableColumnCollection> again(second->getColumns());
    AutoRelease<IK4VTableColumnCollection> tableColumns(tableRow->getColumns());
    // Rows of one kind share their collection; the live table's rows show another.
    EXPECT_EQ(columns.get(), again.get());
    EXPECT_NE(columns.get(), tableColumns.get());
    // Index 3 is Bid in the response offer columns. Repeated get() and find() return the same
    // object.
    AutoRelease<IK4VTableColumn> bid(columns->get(3));
    AutoRelease<IK4VTableColumn> same(columns->get(3));
    AutoRelease<IK4VTableColumn> found(columns->find("Bid"));
    EXPECT_STREQ("Bid", bid->getId());
    EXPECT_EQ(bid.get(), same.get());
    EXPECT_EQ(bid.get(), found.get());
    // Handing out columns and collections makes none.
    EXPECT_EQ(columnsBefore, standin::rows::liveCount(LiveKind::Column));
    EXPECT_EQ(collectionsBefore, standin::rows::liveCount(LiveKind::ColumnCollection));
}

TEST_F(StandinRowsTest, ReferencesCountUpAndDown)
{
    // buildRow returns a row holding one reference. addRef and release return the new count, and
    // the row leaves the live count when that count reaches 0.
    const long long before = standin::rows::liveCount(LiveKind::Row);
    IK4VRow *row = sampleValues(K4VTable::Summary).buildRow();
    EXPECT_EQ(before + 1, standin::rows::liveCount(LiveKind::Row));
    EXPECT_EQ(2, row->addRef());
    EXPECT_EQ(1, row->release());
    EXPECT_EQ(before + 1, standin::rows::liveCount(LiveKind::Row));
    EXPECT_EQ(0, row->release());
    EXPECT_EQ(before, standin::rows::liveCount(LiveKind::Row));
}

} // namespace
