/*
 * Turns per-table cell values into immutable row objects, and builds ad-hoc rows. RowValues keeps
 * one cell per table column in table-info order and checks each access by column id and type
 * through cellFor. A build copies its cells into a shared vector, paired with the table's shared
 * layout for either the response row or the table row. of() copies a built row back and takes a
 * snapshot, so the next build marks exactly the cells whose values differ. CustomRowBuilder
 * collects columns and cells side by side.
 */
#include "Rows.h"

#include <stdexcept>
#include <string>

#include "Row.h"
#include "TypedRows.h"

namespace standin {
namespace rows {

namespace {

using Type = IK4VTableColumn::K4VTableColumnType;

// Turns a column type into a one-bit flag, so cellFor can take a set of accepted types, for
// example bit(Integer) | bit(Double) for set(int).
constexpr unsigned bit(Type type) { return 1u << static_cast<int>(type); }

// Every RowValues constructor and lookup passes through here, so a table value that is not a
// trading table throws before any cell vector is made.
const TableInfo &tableInfo(K4VTable table)
{
    const TableInfo *info = findTableInfo(table);
    if (!info)
        throw std::invalid_argument("not a trading table: " + std::to_string(static_cast<int>(table)));
    return *info;
}

// Which interface each of the fourteen row kinds offers, and its class.
template <class I>
struct Kind;
// Maps each row interface at compile time to its class, its table, and whether it uses the
// table-row layout. makeRow and build<I> read these.
#define STANDIN_ROW_KIND(Interface, Impl, tableValue, isTableRow)                               \
    template <>                                                                                 \
    struct Kind<Interface>                                                                      \
    {                                                                                           \
        typedef Impl Type;                                                                      \
        static constexpr K4VTable table = tableValue;                                           \
        static constexpr bool tableRow = isTableRow;                                            \
    };
STANDIN_ROW_KIND(IK4VOfferRow, OfferRow, K4VTable::Offers, false)
STANDIN_ROW_KIND(IK4VOfferTableRow, OfferTableRow, K4VTable::Offers, true)
STANDIN_ROW_KIND(IK4VAccountRow, AccountRow, K4VTable::Accounts, false)
STANDIN_ROW_KIND(IK4VAccountTableRow, AccountTableRow, K4VTable::Accounts, true)
STANDIN_ROW_KIND(IK4VOrderRow, OrderRow, K4VTable::Orders, false)
STANDIN_ROW_KIND(IK4VOrderTableRow, OrderTableRow, K4VTable::Orders, true)
STANDIN_ROW_KIND(IK4VTradeRow, TradeRow, K4VTable::Trades, false)
STANDIN_ROW_KIND(IK4VTradeTableRow, TradeTableRow, K4VTable::Trades, true)
STANDIN_ROW_KIND(IK4VClosedTradeRow, ClosedTradeRow, K4VTable::ClosedTrades, false)
STANDIN_ROW_KIND(IK4VClosedTradeTableRow, ClosedTradeTableRow, K4VTable::ClosedTrades, true)
STANDIN_ROW_KIND(IK4VMessageRow, MessageRow, K4VTable::Messages, false)
STANDIN_ROW_KIND(IK4VMessageTableRow, MessageTableRow, K4VTable::Messages, true)
STANDIN_ROW_KIND(IK4VSummaryRow, SummaryRow, K4VTable::Summary, false)
STANDIN_ROW_KIND(IK4VSummaryTableRow, SummaryTableRow, K4VTable::Summary, true)
#undef STANDIN_ROW_KIND

template <class I>
I *makeRow(const std::vector<Cell> &cells)
{
    // The layout comes shared from tableLayout, but the cells are copied into a fresh const
    // vector, so later changes to the RowValues never reach a built row.
    typedef Kind<I> K;
    return new typename K::Type(tableLayout(K::table, K::tableRow),
                                std::make_shared<const Cells>(cells));
}

// The two kinds of row of a table, untyped.
template <class Row, class TableRow>
IK4VRow *makeEither(bool tableRow, const std::vector<Cell> &cells)
{
    if (tableRow)
        return makeRow<TableRow>(cells);
    return makeRow<Row>(cells);
}

} // namespace

// --- RowValues -----------------------------------------------------------------

RowValues::RowValues(K4VTable table)
    : mTable(table), mCells(new std::vector<Cell>(static_cast<size_t>(tableInfo(table).count)))
{
}

// Copies the cells deeply but shares mOriginal, which is const, so both copies compare against the
// same snapshot.
RowValues::RowValues(const RowValues &other)
    : mTable(other.mTable), mCells(new std::vector<Cell>(*other.mCells)),
      mOriginal(other.mOriginal)
{
}

RowValues &RowValues::operator=(const RowValues &other)
{
    if (this != &other)
    {
        mTable = other.mTable;
        *mCells = *other.mCells;
        mOriginal = other.mOriginal;
    }
    return *this;
}

RowValues::~RowValues() {}

RowValues RowValues::of(IK4VRow *row)
{
    const RowCore *core = RowCore::of(row);
    // Only a row whose layout is one of the two shared layouts of its reported table is accepted.
    // A CustomRowBuilder row has a layout of its own, so it throws even when it reports a trading
    // table.
    const TableInfo *info = core ? findTableInfo(core->layout()->table()) : nullptr;
    // Only rows made from RowValues carry a whole table's cells.
    if (!info || (core->layout() != tableLayout(info->table, false) &&
                  core->layout() != tableLayout(info->table, true)))
        throw std::invalid_argument("not a row of a trading table made by the stand-in");
    RowValues values(info->table);
    *values.mCells = core->cells();
    // Cleared so the copy starts with no changes; the snapshot below holds these same cleared
    // cells.
    for (Cell &cell : *values.mCells)
        cell.changed = false;
    values.mOriginal = std::make_shared<const std::vector<Cell>>(*values.mCells);
    return values;
}

Cell &RowValues::cellFor(const char *id, unsigned types)
{
    return const_cast<Cell &>(static_cast<const RowValues *>(this)->cellFor(id, types));
}

// The index of the matching entry in info.columns is also the index in mCells. A null id is
// searched as an empty name. When the first column with a matching name has a type outside
// `types`, the call throws instead of trying later columns.
const Cell &RowValues::cellFor(const char *id, unsigned types) const
{
    const TableInfo &info = tableInfo(mTable);
    const std::string name = id ? id : "";
    for (int i = 0; i < info.count; ++i)
    {
        if (name != info.columns[i].id)
            continue;
        if (!(bit(info.columns[i].type) & types))
            throw std::invalid_argument("column " + name + " holds another kind of value");
        return (*mCells)[static_cast<size_t>(i)];
    }
    throw std::invalid_argument("no column " + name + " in table " +
                                std::to_string(static_cast<int>(mTable)));
}

RowValues &RowValues::set(const char *id, int value)
{
    // Writes both fields, so a Double column set with 1 reads back 1.0 through real(). An Integer
    // column also gets real set, and sameValue compares it.
    Cell &cell = cellFor(id, bit(Type::Integer) | bit(Type::Double));
    cell.integer = value;
    cell.real = value;
    return *this;
}

RowValues &RowValues::set(const char *id, double value)
{
    // Leaves integer untouched. An Integer column given a double throws here.
    cellFor(id, bit(Type::Double) | bit(Type::Date)).real = value;
    return *this;
}

RowValues &RowValues::set(const char *id, const char *value)
{
    Cell &cell = cellFor(id, bit(Type::String));
    // A null value sets textNull and empties text; a later non-null set clears textNull again.
    cell.textNull = value == nullptr;
    cell.text = value ? value : "";
    return *this;
}

RowValues &RowValues::set(const char *id, const std::string &value)
{
    return set(id, value.c_str());
}

RowValues &RowValues::set(const char *id, bool value)
{
    cellFor(id, bit(Type::Boolean)).boolean = value;
    return *this;
}

RowValues &RowValues::setDate(const char *id, double ole)
{
    cellFor(id, bit(Type::Date)).real = ole;
    return *this;
}

RowValues &RowValues::setValid(const char *id, bool valid)
{
    cellFor(id, ~0u).valid = valid;
    return *this;
}

int RowValues::integer(const char *id) const
{
    // Only Integer columns are accepted, so a Double column filled through set(int) must be read
    // back with real().
    return cellFor(id, bit(Type::Integer)).integer;
}

double RowValues::real(const char *id) const
{
    return cellFor(id, bit(Type::Double) | bit(Type::Date)).real;
}

const char *RowValues::text(const char *id) const
{
    const Cell &cell = cellFor(id, bit(Type::String));
    return cell.textNull ? nullptr : cell.text.c_str();
}

bool RowValues::boolean(const char *id) const
{
    return cellFor(id, bit(Type::Boolean)).boolean;
}

bool RowValues::valid(const char *id) const
{
    return cellFor(id, ~0u).valid;
}

bool RowValues::changed() const
{
    if (!mOriginal)
        return true;
    // The first differing cell ends the scan; the cells' own changed flags play no part.
    for (size_t i = 0; i < mCells->size(); ++i)
        if (!sameValue((*mCells)[i], (*mOriginal)[i]))
            return true;
    return false;
}

std::vector<Cell> RowValues::cellsForBuild() const
{
    std::vector<Cell> cells(*mCells);
    // Without a snapshot the flags are copied as they are, which is false everywhere for fresh
    // values, so a first build reports no changed cell. With one, for example after of() followed
    // by set("Bid", 1.0843), only the Bid cell is marked.
    if (mOriginal)
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].changed = !sameValue(cells[i], (*mOriginal)[i]);
    return cells;
}

IK4VRow *RowValues::buildRow() const
{
    const std::vector<Cell> cells = cellsForBuild();
    // Unknown, or any value outside the listed cases, falls through to the throw below.
    switch (mTable)
    {
    case K4VTable::Offers: return makeEither<IK4VOfferRow, IK4VOfferTableRow>(false, cells);
    case K4VTable::Accounts: return makeEither<IK4VAccountRow, IK4VAccountTableRow>(false, cells);
    case K4VTable::Orders: return makeEither<IK4VOrderRow, IK4VOrderTableRow>(false, cells);
    case K4VTable::Trades: return makeEither<IK4VTradeRow, IK4VTradeTableRow>(false, cells);
    case K4VTable::ClosedTrades:
        return makeEither<IK4VClosedTradeRow, IK4VClosedTradeTableRow>(false, cells);
    case K4VTable::Messages: return makeEither<IK4VMessageRow, IK4VMessageTableRow>(false, cells);
    case K4VTable::Summary: return makeEither<IK4VSummaryRow, IK4VSummaryTableRow>(false, cells);
    case K4VTable::Unknown: break;
    }
    throw std::invalid_argument("not a trading table");
}

IK4VRow *RowValues::buildTableRow() const
{
    const std::vector<Cell> cells = cellsForBuild();
    switch (mTable)
    {
    case K4VTable::Offers: return makeEither<IK4VOfferRow, IK4VOfferTableRow>(true, cells);
    case K4VTable::Accounts: return makeEither<IK4VAccountRow, IK4VAccountTableRow>(true, cells);
    case K4VTable::Orders: return makeEither<IK4VOrderRow, IK4VOrderTableRow>(true, cells);
    case K4VTable::Trades: return makeEither<IK4VTradeRow, IK4VTradeTableRow>(true, cells);
    case K4VTable::ClosedTrades:
        return makeEither<IK4VClosedTradeRow, IK4VClosedTradeTableRow>(true, cells);
    case K4VTable::Messages: return makeEither<IK4VMessageRow, IK4VMessageTableRow>(true, cells);
    case K4VTable::Summary: return makeEither<IK4VSummaryRow, IK4VSummaryTableRow>(true, cells);
    case K4VTable::Unknown: break;
    }
    throw std::invalid_argument("not a trading table");
}

template <class I>
I *RowValues::build() const
{
    // The interface must belong to this table: build<IK4VOrderRow>() on offer values throws. An
    // interface with no Kind specialization fails to compile.
    if (Kind<I>::table != mTable)
        throw std::invalid_argument("a row interface of another table");
    return makeRow<I>(cellsForBuild());
}

// The template body lives in this file, so code elsewhere links only against these fourteen
// instantiations. A new row interface needs a line here and a STANDIN_ROW_KIND entry.
template IK4VOfferRow *RowValues::build<IK4VOfferRow>() const;
template IK4VOfferTableRow *RowValues::build<IK4VOfferTableRow>() const;
template IK4VAccountRow *RowValues::build<IK4VAccountRow>() const;
template IK4VAccountTableRow *RowValues::build<IK4VAccountTableRow>() const;
template IK4VOrderRow *RowValues::build<IK4VOrderRow>() const;
template IK4VOrderTableRow *RowValues::build<IK4VOrderTableRow>() const;
template IK4VTradeRow *RowValues::build<IK4VTradeRow>() const;
template IK4VTradeTableRow *RowValues::build<IK4VTradeTableRow>() const;
template IK4VClosedTradeRow *RowValues::build<IK4VClosedTradeRow>() const;
template IK4VClosedTradeTableRow *RowValues::build<IK4VClosedTradeTableRow>() const;
template IK4VMessageRow *RowValues::build<IK4VMessageRow>() const;
template IK4VMessageTableRow *RowValues::build<IK4VMessageTableRow>() const;
template IK4VSummaryRow *RowValues::build<IK4VSummaryRow>() const;
template IK4VSummaryTableRow *RowValues::build<IK4VSummaryTableRow>() const;

IK4VTableColumnCollection *createColumns(K4VTable table, bool tableRow)
{
    // Returns the collection of the shared layout, the same one that every row of that layout
    // gives from getColumns.
    return tableLayout(table, tableRow)->columns();
}

// --- CustomRowBuilder -----------------------------------------------------------

struct CustomRowBuilder::Data
{
    K4VTable reported;
    std::vector<ColumnDef> columns;
    // Parallel to columns: column i keeps its value in cells[i].
    Cells cells;
};

CustomRowBuilder::CustomRowBuilder(K4VTable reported) : mData(new Data{reported, {}, {}}) {}

CustomRowBuilder::~CustomRowBuilder() {}

CustomRowBuilder &CustomRowBuilder::add(const char *id, int type, const Cell &cell)
{
    // The index is taken before the push, so each ColumnDef's cell index names its own new cell. A
    // null id becomes an empty one, and no column starts as the key.
    const int index = static_cast<int>(mData->cells.size());
    mData->columns.push_back(ColumnDef{id ? id : "", type, false, index});
    mData->cells.push_back(cell);
    return *this;
}

CustomRowBuilder &CustomRowBuilder::integer(const char *id, int value)
{
    Cell cell;
    cell.integer = value;
    return add(id, static_cast<int>(Type::Integer), cell);
}

CustomRowBuilder &CustomRowBuilder::real(const char *id, double value)
{
    Cell cell;
    cell.real = value;
    return add(id, static_cast<int>(Type::Double), cell);
}

CustomRowBuilder &CustomRowBuilder::text(const char *id, const char *value)
{
    Cell cell;
    cell.textNull = value == nullptr;
    cell.text = value ? value : "";
    return add(id, static_cast<int>(Type::String), cell);
}

CustomRowBuilder &CustomRowBuilder::date(const char *id, double ole)
{
    Cell cell;
    cell.real = ole;
    return add(id, static_cast<int>(Type::Date), cell);
}

CustomRowBuilder &CustomRowBuilder::boolean(const char *id, bool value)
{
    Cell cell;
    cell.boolean = value;
    return add(id, static_cast<int>(Type::Boolean), cell);
}

CustomRowBuilder &CustomRowBuilder::column(const char *id, int type)
{
    // Any int is accepted as the type. getCell on such a column returns null, because cellPointer
    // knows only the five listed types.
    return add(id, type, Cell());
}

CustomRowBuilder &CustomRowBuilder::key()
{
    // Clears every other key flag, so at most one column is the key and a later call moves it.
    if (mData->columns.empty())
        throw std::logic_error("no column to make the key");
    for (ColumnDef &column : mData->columns)
        column.key = false;
    mData->columns.back().key = true;
    return *this;
}

CustomRowBuilder &CustomRowBuilder::changed()
{
    // Only the last cell is marked, and the flag is taken as given, with no comparison to an
    // earlier row.
    if (mData->cells.empty())
        throw std::logic_error("no column to mark as changed");
    mData->cells.back().changed = true;
    return *this;
}

IK4VRow *CustomRowBuilder::build() const
{
    // Each build makes a new Layout and copies the columns and cells. The builder can therefore
    // keep adding without touching rows already built, and RowValues::of rejects these rows.
    return new BareRow(std::make_shared<const Layout>(mData->reported, mData->columns),
                       std::make_shared<const Cells>(mData->cells));
}

IK4VTableColumnCollection *CustomRowBuilder::buildColumns() const
{
    return Layout(mData->reported, mData->columns).columns();
}

long long liveCount(LiveKind kind)
{
    return liveCounter(kind).load();
}

bool sameValue(const Cell &a, const Cell &b)
{
    // Every field except changed is compared, whichever field the column type uses. Doubles are
    // compared with ==, so a NaN in real never equals itself and its cell always counts as
    // changed.
    return a.integer == b.integer && a.real == b.real && a.textNull == b.textNull &&
           a.text == b.text && a.boolean == b.boolean && a.valid == b.valid;
}

} // namespace rows
} // namespace standin
