// The fast paths of cell reads and iteration: a column position remembered for a
// name is only a hint that another column collection never follows blindly;
// a name that matches no column, and the end of an iteration, reach Python as
// errors set without a C++ exception.

#include <ostream>
#include <string>

#include "K4V/K4VRow.h"
#include "K4V/K4VTableColumn.h"
#include "K4V/K4VTableSearch.h"
#include "RowsTestSupport.h"
#include "Utils/AutoRelease.h"

using namespace roviveve_test;
using standin::rows::CustomRowBuilder;
namespace bp = boost::python;
namespace tp = tavrix2::python;

namespace {

// ------------------------------------------------------------ remembered positions

struct HintCase
{
    const char *name;
    IK4VRow *(*first)();  ///< the row read first, where the position is found
    IK4VRow *(*second)(); ///< the row read next, with the same name
    const char *read;
    const char *firstValue;  ///< str() of the first row's cell
    const char *secondValue; ///< str() of the second row's cell, or the error raised
};

void PrintTo(const HintCase &c, std::ostream *os) { *os << c.name; }

IK4VRow *offerBidAsk()
{
    return CustomRowBuilder(K4VTable::Offers).text("OfferID", "1").real("Bid", 1.5).real("Ask", 2.5).build();
}

const HintCase kHintCases[] = {
    // Same shape (table type and column count), the columns in another order.
    {"ColumnsMoved", offerBidAsk,
     [] { return CustomRowBuilder(K4VTable::Offers).real("Ask", 20.5).text("OfferID", "2").real("Bid", 10.5).build(); },
     "bid", "1.5", "10.5"},
    {"ColumnsMovedByLibraryId", offerBidAsk,
     [] { return CustomRowBuilder(K4VTable::Offers).real("Bid", 10.5).real("Ask", 20.5).text("OfferID", "2").build(); },
     "Bid", "1.5", "10.5"},
    // Same shape, and the column the name found is not there at all.
    {"ColumnGone", offerBidAsk,
     [] { return CustomRowBuilder(K4VTable::Offers).text("OfferID", "2").real("Ask", 20.5).real("Low", 0.5).build(); },
     "bid", "1.5", "AttributeError: Attribute not found 'bid'"},
    // Same shape, and the id the name found there repeats before it: the first
    // of them is the cell.
    {"IdRepeatedBefore", offerBidAsk,
     [] { return CustomRowBuilder(K4VTable::Offers).real("Bid", 10.5).real("Bid", 30.5).real("Ask", 20.5).build(); },
     "bid", "1.5", "10.5"},
    // Same shape, and an earlier column carries the name itself as its id.
    {"NameAsAnIdBefore", offerBidAsk,
     [] { return CustomRowBuilder(K4VTable::Offers).real("bid", 10.5).real("Bid", 30.5).real("Ask", 20.5).build(); },
     "bid", "1.5", "10.5"},
    // Another number of columns.
    {"AnotherCount",
     [] { return CustomRowBuilder(K4VTable::Offers).text("OfferID", "1").real("Bid", 1.5).build(); },
     [] { return CustomRowBuilder(K4VTable::Offers).real("Ask", 20.5).text("OfferID", "2").real("Bid", 10.5).build(); },
     "offer_id", "1", "2"},
    // The same columns at the same positions, reported by a table that does not
    // list the Python name: the name stays a miss there.
    {"AnotherTable",
     [] { return CustomRowBuilder(K4VTable::Accounts).text("AccountID", "A").real("Balance", 5.0).build(); },
     [] { return CustomRowBuilder(K4VTable::Offers).text("AccountID", "B").real("Balance", 6.0).build(); },
     "account_id", "A", "AttributeError: Attribute not found 'account_id'"},
};

class RememberedPositionTest : public RowsTest, public ::testing::WithParamInterface<HintCase>
{
protected:
    /// The cell read as an attribute and as an item, which must agree.
    std::string read(const char *row, const char *name)
    {
        const std::string attribute = eval("ask(lambda: getattr(" + std::string(row) + ", '" + name + "'))");
        const std::string item = eval("ask(lambda: " + std::string(row) + "['" + name + "'])");
        EXPECT_EQ(attribute, item) << row << " " << name;
        return attribute;
    }
};

TEST_P(RememberedPositionTest, AnotherShapeGetsItsOwnCell)
{
    const HintCase &c = GetParam();
    exec("def ask(f):\n"
         "    try:\n"
         "        return str(f())\n"
         "    except Exception as e:\n"
         "        return type(e).__name__ + ': ' + str(e)\n");
    ns()["first"] = wrap(c.first());
    ns()["second"] = wrap(c.second());
    for (int round = 0; round < 2; ++round) // the second round reads with what the first remembered
    {
        EXPECT_EQ(c.firstValue, read("first", c.read)) << "round " << round;
        EXPECT_EQ(c.secondValue, read("second", c.read)) << "round " << round;
        EXPECT_EQ(c.secondValue, read("second", c.read)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RememberedPositionTest, ::testing::ValuesIn(kHintCases),
                         [](const ::testing::TestParamInfo<HintCase> &info) {
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------ errors without a throw

TEST_F(RowsTest, MissIsAnAttributeErrorSetWithoutAThrow)
{
    AutoRelease<IK4VRow> row(CustomRowBuilder(K4VTable::Offers).real("Bid", 1.5).build());
    tp::PythonResult missed{nullptr};
    EXPECT_NO_THROW(missed = tp::K4VRow_findCell(row.get(), "ask"));
    EXPECT_EQ(nullptr, missed.value);
    EXPECT_EQ("AttributeError: Attribute not found 'ask'", takePythonError());

    tp::PythonResult found{nullptr};
    EXPECT_NO_THROW(found = tp::K4VRow_findCell(row.get(), "bid"));
    ASSERT_NE(nullptr, found.value);
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(1.5, PyFloat_AsDouble(found.value));
    Py_DECREF(found.value);
}

TEST_F(RowsTest, IndexingErrorsAreSetWithoutAThrowAndLibraryErrorsStillRaise)
{
    ns()["row"] = wrap(CustomRowBuilder(K4VTable::Offers).real("Bid", 1.5).date("Early", -600000.0).build());
    const struct
    {
        const char *key;
        const char *raised;
    } cases[] = {
        {"2", "IndexError: Index out of bounds"},
        {"-1", "IndexError: Index out of bounds"},
        {"2 ** 40", "IndexError: Index out of bounds"},
        {"'ask'", "AttributeError: Attribute not found 'ask'"},
        {"1.5", "ValueError: Strings and integer only support as value"},
        {"None", "ValueError: Strings and integer only support as value"},
        // A date the date library refuses: its exception, translated as Boost.Python does.
        {"1", "IndexError: Year is out of valid range: 1400..9999"},
        {"'Early'", "IndexError: Year is out of valid range: 1400..9999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.raised, eval("raised(lambda: row[" + std::string(c.key) + "])")) << c.key;
    EXPECT_EQ("1.5", eval("r.K4VRow.__getitem__(row, 0)"));
    EXPECT_EQ("TypeError", eval("raised(lambda: r.K4VRow.__getitem__(5, 0)).split(':')[0]"));
}

/// Steps a Python iterator of the module (I::next) to its end, at most `count`
/// elements, each step without a C++ exception; checks that the end is
/// StopIteration and stays so for two more steps. The number of elements.
template <class I>
int stepToTheEnd(I &iterator, int count)
{
    int yielded = 0;
    for (int step = 0; step <= count; ++step)
    {
        tp::PythonResult next{nullptr};
        EXPECT_NO_THROW(next = I::next(iterator));
        if (!next.value)
            break;
        ++yielded;
        Py_DECREF(next.value);
    }
    EXPECT_EQ("StopIteration: ", takePythonError());
    for (int again = 0; again < 2; ++again)
    {
        tp::PythonResult next{nullptr};
        EXPECT_NO_THROW(next = I::next(iterator));
        EXPECT_EQ(nullptr, next.value);
        EXPECT_EQ("StopIteration: ", takePythonError());
    }
    return yielded;
}

TEST_F(RowsTest, IterationEndsWithoutAThrow)
{
    AutoRelease<IK4VTableColumnCollection> library(standin::rows::createColumns(K4VTable::Messages, false));
    tp::K4VTableColumnCollection columns(library.get());
    typedef tp::K4VTableColumnCollection::PythonIterator Iterator;
    Iterator iterator(columns.begin());
    EXPECT_EQ(library->size(), stepToTheEnd(iterator, library->size()));
}

/// A search over `matches` rows of its own: each step hands out the next one
/// and moves the cursor past it. (Such a row is none of the offers' row
/// interfaces, so Python gets None for it.)
K4VTableSearchStep rowsSearch(int matches)
{
    return [matches](CK4VTable *, IK4VTableIterator &cursor, IAddRef *) -> IK4VRow * {
        if (cursor.position1 >= matches)
            return nullptr;
        ++cursor.position1;
        return CustomRowBuilder(K4VTable::Offers).real("Bid", cursor.position1).build();
    };
}

class SearchEndTest : public RowsTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(SearchEndTest, ASearchEndsWithoutAThrowAndStaysEnded)
{
    const int matches = GetParam();
    K4VTableIteratorContainer search(nullptr, rowsSearch(matches), nullptr);
    typedef K4VTableIteratorContainer::PythonIterator Iterator;
    Iterator iterator(bp::object(), search.begin(), search.end());
    EXPECT_EQ(matches, stepToTheEnd(iterator, matches));
}

INSTANTIATE_TEST_SUITE_P(Matches, SearchEndTest, ::testing::Values(0, 1, 3));

} // namespace
