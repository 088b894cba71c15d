// Rows and columns from Python: rows of the stand-in handed to Python as the
// bindings do (makePythonObject over the row's interface), read by index, by
// library column id, by Python name and as attributes.

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VSummaryRow.h>
#include <vantrel/IK4VTradeRow.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>

#include "K4V/ColumnNames/ColumnNames.h"
#include "K4V/K4VTableColumn.h"
#include "RowsTestSupport.h"
#include "Utils/AutoRelease.h"

using namespace roviveve_test;
using standin::rows::CustomRowBuilder;
using standin::rows::RowValues;
using standin::rows::sampleValues;
namespace bp = boost::python;

namespace {

// Shortens the column type enum so the switch in expectedCells can name each case as
// Type::Integer, Type::Date and so on.
typedef IK4VTableColumn::K4VTableColumnType Type;

// ------------------------------------------------------------ every column

struct RowCase
{
    // Used as the gtest parameter name by INSTANTIATE_TEST_SUITE_P and as the text PrintTo writes,
    // so it must stay a valid, unique identifier.
    const char *name;
    // Passed to sampleValues, createColumns and convertToSnakeCaseColumnName, so the expected
    // columns, the sample values and the Python names all come from the same table.
    K4VTable table;
    // True for a row of the live table: expectedCells then asks createColumns for the live table's
    // columns, and hiddenNames returns an empty list.
    bool tableRow;
    const char *pyClass;    // the class the row gets
    const char *parent;     // its Python base
    const char *notClass;   // a class it must not be an instance of (or null)
    const char *tableType;  // K4VTableType value name
    // Builds the case's row from the sample values and wraps it as a Python object; each entry
    // points at make<I> with the interface of its class.
    bp::object (*make)(const RowValues &);
};

// gtest calls this overload to print a parameter in failure messages, so a failing case shows its
// name rather than the struct's raw bytes.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

template <class I>
bp::object make(const RowValues &values)
{
    return tavrix2::python::makePythonObject<I>(values.build<I>(),
                                                &tavrix2::python::DefaultCustomDeleter<I>);
}

// Each table appears twice. The response row names its table-row class as notClass, and the table
// row names the response-row class as its parent. Together the pairs check that the table-row
// class derives from the row class and never the other way round.
const RowCase kRowCases[] = {
    {"OfferRow", K4VTable::Offers, false, "K4VOfferRow", "K4VRow", "K4VOfferTableRow", "OFFERS",
     make<IK4VOfferRow>},
    {"OfferTableRow", K4VTable::Offers, true, "K4VOfferTableRow", "K4VOfferRow", nullptr, "OFFERS",
     make<IK4VOfferTableRow>},
    {"AccountRow", K4VTable::Accounts, false, "K4VAccountRow", "K4VRow", "K4VAccountTableRow",
     "ACCOUNTS", make<IK4VAccountRow>},
    {"AccountTableRow", K4VTable::Accounts, true, "K4VAccountTableRow", "K4VAccountRow", nullptr,
     "ACCOUNTS", make<IK4VAccountTableRow>},
    {"OrderRow", K4VTable::Orders, false, "K4VOrderRow", "K4VRow", "K4VOrderTableRow", "ORDERS",
     make<IK4VOrderRow>},
    {"OrderTableRow", K4VTable::Orders, true, "K4VOrderTableRow", "K4VOrderRow", nullptr, "ORDERS",
     make<IK4VOrderTableRow>},
    {"TradeRow", K4VTable::Trades, false, "K4VTradeRow", "K4VRow", "K4VTradeTableRow", "TRADES",
     make<IK4VTradeRow>},
    {"TradeTableRow", K4VTable::Trades, true, "K4VTradeTableRow", "K4VTradeRow", nullptr, "TRADES",
     make<IK4VTradeTableRow>},
    {"ClosedTradeRow", K4VTable::ClosedTrades, false, "K4VClosedTradeRow", "K4VRow",
     "K4VClosedTradeTableRow", "CLOSED_TRADES", make<IK4VClosedTradeRow>},
    {"ClosedTradeTableRow", K4VTable::ClosedTrades, true, "K4VClosedTradeTableRow",
     "K4VClosedTradeRow", nullptr, "CLOSED_TRADES", make<IK4VClosedTradeTableRow>},
    {"MessageRow", K4VTable::Messages, false, "K4VMessageRow", "K4VRow", "K4VMessageTableRow",
     "MESSAGES", make<IK4VMessageRow>},
    {"MessageTableRow", K4VTable::Messages, true, "K4VMessageTableRow", "K4VMessageRow", nullptr,
     "MESSAGES", make<IK4VMessageTableRow>},
    {"SummaryRow", K4VTable::Summary, false, "K4VSummaryRow", "K4VRow", "K4VSummaryTableRow",
     "SUMMARY", make<IK4VSummaryRow>},
    {"SummaryTableRow", K4VTable::Summary, true, "K4VSummaryTableRow", "K4VSummaryRow", nullptr,
     "SUMMARY", make<IK4VSummaryTableRow>},
};

// Reads every column six ways and reports each read that is not the expected
// value of the expected type; reads the columns the row must not show.
const char *const kCheckRow = R"(
PYTYPES = {r.K4VTableColumnType.INTEGER: int, r.K4VTableColumnType.DOUBLE: float,
           r.K4VTableColumnType.STRING: str, r.K4VTableColumnType.DATE: datetime.datetime,
           r.K4VTableColumnType.BOOLEAN: bool}

def check_row(row, expected, hidden):
    out = []
    cols = row.columns
    if len(cols) != len(expected):
        out.append('%d columns' % len(cols))
    for i, (cid, name, ctype, value) in enumerate(expected):
        col = cols[i]
        if col is None or col.id != name or col.type != ctype:
            out.append('column %d is %r' % (i, None if col is None else (col.id, col.type)))
            continue
        if ctype == r.K4VTableColumnType.DATE:
            value = ole_to_datetime(value)
        reads = [('get_cell', row.get_cell(i)), ('index', row[i]),
                 ('attribute', getattr(row, name)), ('attribute by id', getattr(row, cid)),
                 ('key', row[name]), ('key by id', row[cid])]
        for how, got in reads:
            if type(got) is not PYTYPES[ctype] or got != value:
                out.append('%s by %s: %r, expected %r' % (cid, how, got, value))
    for name in hidden:
        if raised(lambda: getattr(row, name)) != "AttributeError: Attribute not found '%s'" % name:
            out.append('%s is shown' % name)
    return out
)";

// Gets ns(), exec and eval from RowsTest and one RowCase per instantiation. Every TEST_P below
// runs once for each of the fourteen entries of kRowCases.
class EveryColumnTest : public RowsTest, public ::testing::WithParamInterface<RowCase>
{
};

/// [(id, Python name, type, value)] for the columns a row of the case shows.
bp::list expectedCells(const RowCase &c, const RowValues &values, bp::object columnType)
{
    // Each entry is a tuple in the order check_row unpacks: (cid, name, ctype, value).
    bp::list expected;
    // The same columns the case's row should show: the live table's columns when tableRow is set,
    // otherwise the response row's. AutoRelease gives the collection back at the end of the
    // function.
    AutoRelease<IK4VTableColumnCollection> columns(standin::rows::createColumns(c.table, c.tableRow));
    // size() and get() take an int, so the loop index stays an int.
    for (int i = 0; i < columns->size(); ++i)
    {
        // get() hands out a referenced column, and AutoRelease gives it back at the end of each
        // iteration.
        AutoRelease<IK4VTableColumn> column(columns->get(i));
        const char *id = column->getId();
        // The Python name the row must accept as an attribute and as a key, next to the library id
        // that check_row also tries.
        const std::string name = tavrix2::python::convertToSnakeCaseColumnName(c.table, id);
        bp::object value;
        bp::object type;
        switch (column->getType())
        {
        // Each type's expected Python value comes from the matching RowValues getter. The enum
        // member is fetched by name from the bound K4VTableColumnType, so it is compared against
        // col.type.
        case Type::Integer: value = bp::object(values.integer(id)); type = columnType.attr("INTEGER"); break;
        case Type::Double: value = bp::object(values.real(id)); type = columnType.attr("DOUBLE"); break;
        case Type::String:
            // An absent text must read as None, and a default bp::object is None, so a null text
            // gives None instead of constructing a std::string from a null pointer.
            value = values.text(id) ? bp::object(std::string(values.text(id))) : bp::object();
            type = columnType.attr("STRING");
            break;
        // A date stays the raw double here. check_row turns it into a datetime with
        // ole_to_datetime before comparing.
        case Type::Date: value = bp::object(values.real(id)); type = columnType.attr("DATE"); break;
        case Type::Boolean: value = bp::object(values.boolean(id)); type = columnType.attr("BOOLEAN"); break;
        }
        // The id is copied into a std::string because the column, which owns the char pointer, is
        // released at the end of the iteration.
        expected.append(bp::make_tuple(std::string(id), name, type, value));
    }
    return expected;
}

/// Python names of the columns that only the live table's rows show.
bp::list hiddenNames(const RowCase &c)
{
    // Table rows show every column, so their list stays empty and the early return skips building
    // the two collections.
    bp::list hidden;
    if (c.tableRow)
        return hidden;
    // shown is what a response row lists and all is the live table's set. Any id of all that shown
    // cannot find is computed and must stay hidden on a response row.
    AutoRelease<IK4VTableColumnCollection> shown(standin::rows::createColumns(c.table, false));
    AutoRelease<IK4VTableColumnCollection> all(standin::rows::createColumns(c.table, true));
    for (int i = 0; i < all->size(); ++i)
    {
        AutoRelease<IK4VTableColumn> column(all->get(i));
        // find returns null for an absent id, and a null AutoRelease tests false, so only the
        // missing columns are appended.
        AutoRelease<IK4VTableColumn> same(shown->find(column->getId()));
        if (!same)
            hidden.append(tavrix2::python::convertToSnakeCaseColumnName(c.table, column->getId()));
    }
    return hidden;
}

// Reads every column of sample variant 1 six ways, then checks that a response row refuses the
// live table's extra columns.
TEST_P(EveryColumnTest, ReadsByIndexIdNameAndAttributeWithItsType)
{
    const RowCase &c = GetParam();
    const RowValues values = sampleValues(c.table, 1);
    // Defines check_row in the test namespace. This must happen before the eval below calls it.
    exec(kCheckRow);
    ns()["row"] = c.make(values);
    // The column type enum is taken from the module bound as r, the same object that PYTYPES in
    // check_row keys on.
    ns()["expected"] = expectedCells(c, values, ns()["r"].attr("K4VTableColumnType"));
    ns()["hidden"] = hiddenNames(c);

    // check_row returns a list of mismatch messages, so "[]" means every read matched in value and
    // in exact Python type.
    EXPECT_EQ("[]", eval("check_row(row, expected, hidden)"));
    // Guards against a vacuous pass: with no columns the check above would also return "[]".
    EXPECT_EQ("True", eval("len(expected) > 0 and len(expected) == row.columns.size"));
    // Five tables compute columns that their response rows do not show.
    const bool computes = c.table != K4VTable::Messages && c.table != K4VTable::Summary;
    EXPECT_EQ(!c.tableRow && computes ? "True" : "False", eval("len(hidden) > 0"));
}

// Checks the Python class a row gets from its interface, where that class sits in the hierarchy,
// and what the row reports as its table type and key.
TEST_P(EveryColumnTest, GetsTheClassOfItsInterface)
{
    const RowCase &c = GetParam();
    ns()["row"] = c.make(sampleValues(c.table));
    const std::string cls = c.pyClass;
    // `type(...) is` demands the exact class, so a wrapper of a subclass or of the base would
    // fail.
    EXPECT_EQ("True", eval("type(row) is r." + cls));
    EXPECT_EQ("True", eval("isinstance(row, r." + std::string(c.parent) + ") and isinstance(row, r.K4VRow)"));
    if (c.notClass)
    {
        // A response row must not pass as a live-table row. notClass is null for table rows
        // because they have no further subclass to rule out.
        EXPECT_EQ("False", eval("isinstance(row, r." + std::string(c.notClass) + ")"));
    }
    EXPECT_EQ("True", eval("row.table_type == r.K4VTableType." + std::string(c.tableType)));
    // The key column is the table's first column.
    EXPECT_EQ("True", eval("row.columns.key_column.is_key and "
                           "row.columns.key_column.id == row.columns[0].id"));
}

// The lambda names each instantiation after RowCase::name, giving test names such as
// Tables/EveryColumnTest.x/OfferRow.
INSTANTIATE_TEST_SUITE_P(Tables, EveryColumnTest, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase> &info) {
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------ reading cells

class RowReadTest : public RowsTest
{
protected:
    // The base SetUp runs first, so the fixture's Python namespace is ready before the offer row
    // is stored in it.
    void SetUp() override
    {
        RowsTest::SetUp();
        // The sample offer row of the live table at the default variant, shared by every
        // RowReadTest.
        ns()["offer"] = wrap(sampleValues(K4VTable::Offers).build<IK4VOfferTableRow>());
    }
};

TEST_F(RowReadTest, SameCellByEveryRoute)
{
    // eval returns the result as text, so the string cell comes back without quotes.
    EXPECT_EQ("EUR/USD", eval("offer.instrument"));
    // A chained == holds only if every route gives the same value as the literal '1'. Column 0 is
    // the key column offer_id.
    EXPECT_EQ("True", eval("offer.offer_id == offer.OfferID == offer['offer_id'] == "
                           "offer['OfferID'] == offer.get_cell(0) == offer[0] == '1'"));
    EXPECT_EQ("True", eval("offer.bid == 1.08421 and offer.digits == 5"));
    // The time cell is a DATE column, so it reads as a datetime, and eval shows that datetime's
    // string form.
    EXPECT_EQ("2024-03-15 14:30:05", eval("offer.time"));
}

// Neither get_cell nor [] wraps negative indexes Python-style. 2**40 and -2**70 lie outside a C
// int and outside 64 bits, and still give IndexError rather than an overflow. Contrast
// cols.get(-1) in SizeIndexingAndIteration, which raises OverflowError.
TEST_F(RowReadTest, IndexOutsideTheRowRaisesIndexError)
{
    const std::string bounds = "IndexError: Index out of bounds";
    EXPECT_EQ(bounds, eval("raised(lambda: offer.get_cell(len(offer.columns)))"));
    EXPECT_EQ(bounds, eval("raised(lambda: offer.get_cell(-1))"));
    EXPECT_EQ(bounds, eval("raised(lambda: offer[-1])"));
    EXPECT_EQ(bounds, eval("raised(lambda: offer[len(offer.columns)])"));
    EXPECT_EQ(bounds, eval("raised(lambda: offer[2**40])"));
    EXPECT_EQ(bounds, eval("raised(lambda: offer[-2**70])"));
}

// Lookup is exact: Offer_ID is neither the library id nor the snake-case name. An empty key finds
// nothing.
TEST_F(RowReadTest, NameOfNoColumnRaisesAttributeError)
{
    const std::string notFound = "AttributeError: Attribute not found 'account_id'";
    EXPECT_EQ(notFound, eval("raised(lambda: offer.account_id)"));
    EXPECT_EQ(notFound, eval("raised(lambda: offer['account_id'])"));
    EXPECT_EQ("AttributeError: Attribute not found 'Offer_ID'", eval("raised(lambda: offer.Offer_ID)"));
    EXPECT_EQ("AttributeError: Attribute not found ''", eval("raised(lambda: offer[''])"));
    // The lookup raises AttributeError, so getattr's default and hasattr work as they do for any
    // Python object.
    EXPECT_EQ("fallback", eval("getattr(offer, 'account_id', 'fallback')"));
    EXPECT_EQ("False", eval("hasattr(offer, 'account_id')"));
    // The class's own members win over column names.
    EXPECT_EQ("True", eval("callable(offer.get_cell)"));
}

// Float, None, slice, tuple and bytes keys all raise the same ValueError. The `<< key` in the loop
// labels which key failed.
TEST_F(RowReadTest, KeysOtherThanIntAndStrRaiseValueError)
{
    const std::string notValid = "ValueError: Strings and integer only support as value";
    for (const char *key : {"1.5", "None", "slice(0, 2)", "(0,)", "b'offer_id'"})
        EXPECT_EQ(notValid, eval(std::string("raised(lambda: offer[") + key + "])")) << key;
}

// from is a Python keyword, so only getattr, a string key or the library id From can reach the
// column; `message.from` would not even parse.
TEST_F(RowReadTest, MessageColumnFromIsReachableByName)
{
    ns()["message"] = wrap(sampleValues(K4VTable::Messages).build<IK4VMessageRow>());
    EXPECT_EQ("Dealing desk", eval("getattr(message, 'from')"));
    EXPECT_EQ("Dealing desk", eval("message['from']"));
    EXPECT_EQ("Dealing desk", eval("message.From"));
}

// Each read of .columns gives a new object, and both stay usable after the row is deleted and
// collected. 34 is the live offer table's column count.
TEST_F(RowReadTest, ColumnsAreNewObjectsThatOutliveTheRow)
{
    exec("a = offer.columns\nb = offer.columns\ndel offer\ngc.collect()\n");
    // `a is not b` shows each access builds its own collection. The length check shows they still
    // describe the whole table.
    EXPECT_EQ("True", eval("a is not b and len(a) == len(b) == 34"));
    EXPECT_EQ("offer_id", eval("a[0].id"));
    // find takes the library id, but the column it returns reports its Python name as id.
    EXPECT_EQ("fractional_pip_size", eval("b.find('FractionalPipSize').id"));
}

TEST_F(RowReadTest, TypedClassesReadAsTheGenericRowDoes)
{
    // The same row as K4VRow and as the offer table row.
    IK4VOfferTableRow *row = sampleValues(K4VTable::Offers).build<IK4VOfferTableRow>();
    // The same pointer is wrapped twice below, so one extra reference gives each wrapper a
    // reference of its own to give back.
    row->addRef();
    // wrap<IK4VRow> picks the generic class even though the object also offers the offer table row
    // interface.
    ns()["generic"] = wrap<IK4VRow>(row);
    ns()["typed"] = wrap(row);
    EXPECT_EQ("True", eval("type(generic) is r.K4VRow and type(typed) is r.K4VOfferTableRow"));
    // Compares every column by attribute and by key. The list names the columns where the two
    // classes disagree, so "[]" means none do.
    EXPECT_EQ("[]", eval("[c.id for c in generic.columns if getattr(generic, c.id) != getattr(typed, c.id) "
                         "or generic[c.id] != typed[c.id]]"));
    // The validity flags belong to the typed class; the generic K4VRow has none.
    EXPECT_EQ("AttributeError: Attribute not found 'is_bid_valid'",
              eval("raised(lambda: generic.is_bid_valid)"));
}

// ------------------------------------------------------------ cell conversion

TEST_F(RowsTest, AbsentTextReadsAsNoneByEveryRoute)
{
    // A text cell given as nullptr reads as None by index, by get_cell, by Python name and by
    // library id alike.
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Offers).text("Instrument", nullptr).build());
    EXPECT_EQ("[None, None, None, None, None]",
              eval("[row.get_cell(0), row[0], row['instrument'], row.instrument, row.Instrument]"));
}

TEST_F(RowsTest, ColumnOfUnknownTypeReadsAsNone)
{
    // A custom row of the Unknown table. Odd and Negative are columns whose type numbers match
    // none of the known column types, next to one plain integer column that does.
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Unknown)
                           .column("Odd", 7)
                           .column("Negative", -1)
                           .integer("Plain", 3)
                           .build());
    // Cells of an unknown type read as None by every route. The integer column in the same row
    // still reads, so one bad column does not spoil the row.
    EXPECT_EQ("[None, None, None, None, 3]",
              eval("[row.get_cell(0), row['Odd'], row.Negative, row[1], row.Plain]"));
    // A row of the Unknown table gets only the generic class and reports TABLE_UNKNOWN.
    EXPECT_EQ("True", eval("type(row) is r.K4VRow and row.table_type == r.K4VTableType.TABLE_UNKNOWN"));
}

TEST_F(RowsTest, ValuesOfEachTypeConvert)
{
    // 0.4 / 86400 of a day is 0.4 seconds. The check below expects microsecond == 0, so that
    // sub-second part does not show up in the datetime.
    const double noonAndABit = 45366.5 + 0.4 / 86400.0; // 2024-03-15 12:00:00.4
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Unknown)
                           .integer("Min", std::numeric_limits<int>::min())
                           .real("Real", -2.5)
                           .text("Text", "Z\xc3\xbcrich \xe2\x82\xac")
                           .date("When", noonAndABit)
                           .boolean("Yes", true)
                           .boolean("No", false)
                           .build());
    // int's minimum must come through unchanged as a Python int; the check compares it with
    // -2**31, i.e. a 32-bit int.
    EXPECT_EQ("True", eval("row.Min == -2**31 and type(row.Min) is int"));
    EXPECT_EQ("True", eval("row.Real == -2.5 and type(row.Real) is float"));
    // The text is decoded as UTF-8, so each multi-byte sequence becomes a single code point.
    EXPECT_EQ("True", eval("row.Text == 'Z\\u00fcrich \\u20ac'"));
    // The datetime must be naive (tzinfo None) and have whole seconds.
    EXPECT_EQ("True", eval("row.When == datetime.datetime(2024, 3, 15, 12, 0, 0) and "
                           "row.When.microsecond == 0 and row.When.tzinfo is None"));
    // `is True` and `is False` demand Python's bool singletons, not ints that compare equal.
    EXPECT_EQ("True", eval("row.Yes is True and row.No is False"));
}

// Dates that cannot be converted raise on read, while a text with undecodable bytes still reads.
TEST_F(RowsTest, BadCellValuesRaiseButUndecodableTextsRead)
{
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Unknown)
                           .date("Nan", std::nan(""))
                           .date("Early", -600000.0) // the year 257
                           .text("Bytes", "\xff\xfe")
                           .build());
    // A NaN date raises the same ValueError by attribute and by get_cell.
    EXPECT_EQ("ValueError: Can't convert time", eval("raised(lambda: row.Nan)"));
    EXPECT_EQ("ValueError: Can't convert time", eval("raised(lambda: row.get_cell(0))"));
    // A date before the supported range raises IndexError, not ValueError, with the range in the
    // message.
    EXPECT_EQ("IndexError: Year is out of valid range: 1400..9999", eval("raised(lambda: row.Early)"));
    // A text that is not UTF-8 is no error: its bytes read as U+FFFD.
    EXPECT_EQ("True", eval("row.Bytes == '\\ufffd\\ufffd' and row.get_cell(2) == row.Bytes"));
}

// Private is in none of the offer table's name lists, so its Python id is empty. It still reads by
// its library id, and find('') does not match the empty name.
TEST_F(RowsTest, ColumnIdNoTableListsIsEmptyButStillReadsByItself)
{
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Offers).integer("Private", 42).build());
    EXPECT_EQ("''", eval("repr(row.columns[0].id)"));
    EXPECT_EQ("42", eval("row.Private"));
    EXPECT_EQ("None", eval("row.columns.find('')"));
}

// ------------------------------------------------------------ changed cells

TEST_F(RowsTest, IsCellChangedReportsTheCellsThatDifferFromTheReplacedRow)
{
    // The original row of the replacement pair. RowValues::of reads its values back, so the next
    // row starts from identical cells.
    IK4VOfferTableRow *first = sampleValues(K4VTable::Offers).build<IK4VOfferTableRow>();
    RowValues next = RowValues::of(first);
    // The new ask equals the sample's ask, so only the bid differs from first.
    next.set("Bid", 1.08425).set("Ask", 1.08436); // the ask stays
    ns()["first"] = wrap(first);
    ns()["second"] = wrap(next.build<IK4VOfferTableRow>());
    exec("names = [c.id for c in second.columns]\n");
    // is_cell_changed compares against the row the builder replaced, so only bid is reported.
    EXPECT_EQ("['bid']", eval("[n for i, n in enumerate(names) if second.is_cell_changed(i)]"));
    // A row built from scratch replaces nothing, so none of its cells is reported as changed.
    EXPECT_EQ("[]", eval("[n for i, n in enumerate(names) if first.is_cell_changed(i)]"));
    EXPECT_EQ("True", eval("first.bid == 1.08421 and second.bid == 1.08425"));
}

TEST_F(RowsTest, IsCellChangedChecksTheIndex)
{
    // changed() makes the builder report the cell as changed, which the index check below relies
    // on for its valid case.
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Unknown).integer("A", 1).changed().build());
    EXPECT_EQ("True", eval("row.is_cell_changed(0)"));
    const std::string bounds = "IndexError: Index out of bounds";
    // One past the last cell and -1 both raise, rather than returning False.
    EXPECT_EQ(bounds, eval("raised(lambda: row.is_cell_changed(1))"));
    EXPECT_EQ(bounds, eval("raised(lambda: row.is_cell_changed(-1))"));
}

// ------------------------------------------------------------ a row without columns

/// A row whose library gives no column collection; counts the library calls.
class ColumnlessRow : public IK4VRow
{
public:
    // Counts references without ever deleting, because the test owns the row on the stack.
    long addRef() override { return ++refs; }
    long release() override { return --refs; }
    // Returns no cell and counts the call. The test expects zero calls, since the bindings must
    // not read cells of a row that has no columns.
    const void *getCell(int) override
    {
        ++cellReads;
        return nullptr;
    }
    // Returns true, so a stray call would show up as a changed cell as well as in changedReads.
    bool isCellChanged(int) override
    {
        ++changedReads;
        return true;
    }
    // No column collection: the bindings must treat every index as out of range and every name as
    // unknown.
    IK4VTableColumnCollection *getColumns() override { return nullptr; }
    K4VTable getTableType() override { return K4VTable::Orders; }

    // Starts at 1, the reference wrap hands to the Python object. The test expects 0 once that
    // object is dropped.
    std::atomic<long> refs{1};
    std::atomic<int> cellReads{0};
    std::atomic<int> changedReads{0};
};

TEST_F(RowsTest, RowWithoutColumnsHasNoCells)
{
    // The row lives on the stack, so the Python object must be dropped before the test returns.
    ColumnlessRow row;
    ns()["row"] = wrap<IK4VRow>(&row);
    EXPECT_EQ("IndexError: Index out of bounds", eval("raised(lambda: row.get_cell(0))"));
    EXPECT_EQ("IndexError: Index out of bounds", eval("raised(lambda: row.is_cell_changed(0))"));
    EXPECT_EQ("AttributeError: Attribute not found 'order_id'", eval("raised(lambda: row.order_id)"));
    // The columns of such a row are an empty collection, not None: it has no length, no items, no
    // key column and no match.
    EXPECT_EQ("True", eval("len(row.columns) == 0 and list(row.columns) == [] and "
                           "row.columns.key_column is None and row.columns.find('OrderID') is None"));
    EXPECT_EQ("ORDERS", eval("row.table_type.name"));
    // The errors above must come from the missing columns without any call into the row's cells.
    EXPECT_EQ(0, row.cellReads.load());
    EXPECT_EQ(0, row.changedReads.load());
    // Replacing the wrapper with None drops the only Python reference, so it gives back its row
    // reference while the row is still alive.
    ns()["row"] = bp::object();
    EXPECT_EQ(0, row.refs.load()); // the Python object gave back the reference it held
}

// ------------------------------------------------------------ offer validity flags

const char *const kRowFlags[] = {
    "is_offer_id_valid", "is_instrument_valid", "is_quote_id_valid", "is_bid_valid",
    "is_ask_valid", "is_low_valid", "is_high_valid", "is_volume_valid", "is_time_valid",
    "is_bid_tradable_valid", "is_ask_tradable_valid", "is_sell_interest_valid",
    "is_buy_interest_valid", "is_contract_currency_valid", "is_digits_valid",
    "is_point_size_valid", "is_subscription_status_valid", "is_instrument_type_valid",
    "is_contract_multiplier_valid", "is_trading_status_valid", "is_value_date_valid",
    "is_bid_id_valid", "is_ask_id_valid", "is_bid_expire_date_valid", "is_ask_expire_date_valid",
    "is_dividend_sell_valid", "is_dividend_buy_valid"};
// Flags only rows of the live offer table offer. Together with kRowFlags these name 33 flags for
// the 34 live columns; neither list has a flag for PipCost.
const char *const kTableRowFlags[] = {
    "is_bid_change_direction_valid", "is_ask_change_direction_valid",
    "is_hi_change_direction_valid", "is_low_change_direction_valid",
    "is_default_sort_order_valid", "is_fractional_pip_size_valid"};

// Checks the validity flags against the fields the builder marks valid or invalid.
TEST_F(RowsTest, OfferFlagsFollowTheValidityOfTheirFields)
{
    // The flag names are copied into Python lists so the Python checks below can iterate and
    // concatenate them.
    bp::list rowFlags, tableRowFlags;
    for (const char *flag : kRowFlags)
        rowFlags.append(flag);
    for (const char *flag : kTableRowFlags)
        tableRowFlags.append(flag);
    ns()["row_flags"] = rowFlags;
    ns()["table_row_flags"] = tableRowFlags;

    RowValues values = sampleValues(K4VTable::Offers);
    ns()["valid"] = wrap(values.build<IK4VOfferTableRow>());
    // `is not True` requires the exact bool True from every flag of the all-valid sample.
    EXPECT_EQ("[]", eval("[f for f in row_flags + table_row_flags if getattr(valid, f) is not True]"));

    // Each flag reports its own field: make every other field invalid, one at a
    // time, and see only its flag go false.
    exec(R"(
def flags_off(row):
    return [f for f in row_flags + table_row_flags if hasattr(type(row), f) and not getattr(row, f)]
)");
    // Three fields are invalid. PipCost has no flag, and FractionalPipSize has a flag only on the
    // table row, so the two rows built next report different lists.
    values.setValid("Bid", false).setValid("FractionalPipSize", false).setValid("PipCost", false);
    ns()["table_row"] = wrap(values.build<IK4VOfferTableRow>());
    // The response row is built from the same values; hasattr(type(row), f) in flags_off skips the
    // table-row flags its class lacks.
    ns()["row"] = wrap(values.build<IK4VOfferRow>());
    EXPECT_EQ("['is_bid_valid', 'is_fractional_pip_size_valid']", eval("flags_off(table_row)"));
    EXPECT_EQ("['is_bid_valid']", eval("flags_off(row)"));
    // The cells themselves still read.
    EXPECT_EQ("1.08421", eval("row.bid"));
}

// Validity flags exist only on offer classes, and only as read-only attributes.
TEST_F(RowsTest, FlagsBelongToTheOfferClassesOnly)
{
    ns()["offer"] = wrap(sampleValues(K4VTable::Offers).build<IK4VOfferRow>());
    ns()["order"] = wrap(sampleValues(K4VTable::Orders).build<IK4VOrderTableRow>());
    // The response offer row lacks the table-row flags, and an order table row lacks the offer
    // flags altogether.
    EXPECT_EQ("AttributeError: Attribute not found 'is_bid_change_direction_valid'",
              eval("raised(lambda: offer.is_bid_change_direction_valid)"));
    EXPECT_EQ("AttributeError: Attribute not found 'is_offer_id_valid'",
              eval("raised(lambda: order.is_offer_id_valid)"));
    // Assigning a flag raises AttributeError. Only the error type is compared, by splitting off
    // the message text.
    EXPECT_EQ("AttributeError", eval("raised(lambda: setattr(offer, 'is_bid_valid', False)).split(':')[0]"));
    // The failed assignment left the flag as it was.
    EXPECT_EQ("True", eval("offer.is_bid_valid"));
}

// ------------------------------------------------------------ column collections

class ColumnCollectionTest : public RowsTest
{
protected:
    // Every test here works on the columns of a response offer row, 27 of them, held in cols.
    void SetUp() override
    {
        RowsTest::SetUp();
        ns()["offer"] = wrap(sampleValues(K4VTable::Offers).build<IK4VOfferRow>());
        exec("cols = offer.columns\n");
    }
};

TEST_F(ColumnCollectionTest, FindsByLibraryIdAndByPythonName)
{
    // Both the library id and the Python name find the same column, and it reports its Python name
    // as its id.
    EXPECT_EQ("offer_id offer_id", eval("cols.find('OfferID').id + ' ' + cols.find('offer_id').id"));
    EXPECT_EQ("None", eval("cols.find('account_id')"));
    EXPECT_EQ("None", eval("cols.find('AccountID')"));
    // A None argument gives None rather than raising.
    EXPECT_EQ("None", eval("cols.find(None)"));
    // Every column is found again by its own Python name. "[]" means none fails to round-trip.
    EXPECT_EQ("[]", eval("[c.id for c in cols if cols.find(c.id) is None or cols.find(c.id).id != c.id]"));
}

TEST_F(ColumnCollectionTest, SizeIndexingAndIteration)
{
    // len() and the size property agree on the response offer row's 27 columns.
    EXPECT_EQ("True", eval("len(cols) == cols.size == 27"));
    // Unlike row indexing, an index past the end returns None here, even a huge one.
    EXPECT_EQ("True", eval("cols.get(cols.size) is None and cols[cols.size] is None and "
                           "cols.get(2**40) is None"));
    EXPECT_EQ("True", eval("[c.id for c in cols] == [cols.get(i).id for i in range(cols.size)]"));
    EXPECT_EQ("27", eval("len(list(iter(cols)))"));
    // Index 26, the last one, is dividend_buy; iteration follows the same order as get().
    EXPECT_EQ("offer_id instrument dividend_buy", eval("' '.join([cols[0].id, cols[1].id, cols[26].id])"));
    // A negative index is not None but raises OverflowError; only the error type is compared.
    EXPECT_EQ("OverflowError", eval("raised(lambda: cols.get(-1)).split(':')[0]"));
}

TEST_F(ColumnCollectionTest, ColumnsReportTypeAndKey)
{
    // type is a member of the bound K4VTableColumnType enum, so it compares with its named values.
    EXPECT_EQ("True", eval("cols.find('time').type == r.K4VTableColumnType.DATE"));
    EXPECT_EQ("True", eval("type(cols.find('digits').type) is r.K4VTableColumnType"));
    // Exactly one column is the key, and key_column returns that same column.
    EXPECT_EQ("['offer_id']", eval("[c.id for c in cols if c.is_key]"));
    EXPECT_EQ("True", eval("cols.key_column.is_key and cols.key_column.id == 'offer_id'"));
    // Column attributes are read-only.
    EXPECT_EQ("AttributeError", eval("raised(lambda: setattr(cols[0], 'id', 'x')).split(':')[0]"));
}

TEST_F(ColumnCollectionTest, IteratorKeepsTheCollection)
{
    // The iterator keeps the collection alive after both the row and the cols name are gone.
    exec("it = iter(offer.columns)\nfirst = next(it)\ndel offer, cols\ngc.collect()\n");
    EXPECT_EQ("25", eval("sum(1 for _ in it) - 1")); // 26 left after the first
}

TEST_F(RowsTest, CollectionOverNoLibraryCollectionIsEmpty)
{
    using tavrix2::python::K4VTableColumnCollection;
    // A collection wrapper built over a null library collection, with its deleter, created
    // directly rather than through a row.
    ns()["cols"] = tavrix2::python::makePythonObject(
        new K4VTableColumnCollection(nullptr),
        &tavrix2::python::DefaultCustomDeleter<K4VTableColumnCollection>);
    // Over no library collection every query is empty or None, yet the object still has the
    // collection's Python class.
    EXPECT_EQ("True", eval("cols.size == len(cols) == 0 and list(cols) == [] and cols.get(0) is None "
                           "and cols[0] is None and cols.find('OfferID') is None "
                           "and cols.key_column is None and type(cols) is r.K4VTableColumnCollection"));
}

TEST_F(RowsTest, CollectionWithoutKeyHasNoKeyColumn)
{
    // The custom builder marks no key unless asked, so this row's collection has no key column.
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Unknown).integer("A", 1).build());
    EXPECT_EQ("None", eval("row.columns.key_column"));
}

} // namespace
