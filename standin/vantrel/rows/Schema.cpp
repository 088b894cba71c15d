/*
 * Builds the column layouts that rows and column collections read, and keeps one pair per trading
 * table for the whole run. A Layout records its first key column and its cell count, and holds one
 * reference to a column collection made from itself, dropped in its destructor; columns() hands
 * each caller an extra reference. On first use, tableLayout makes a response layout without
 * computed columns and a live-table layout with all of them. A namespace-scope constant forces
 * that at load, so the live-object counts include those collections.
 */
#include "Schema.h"

#include "Columns.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace standin {
namespace rows {

Layout::Layout(K4VTable reported, std::vector<ColumnDef> columns)
    : mTable(reported), mColumns(std::move(columns))
{
    for (int i = 0; i < size(); ++i)
    {
        const ColumnDef &c = column(i);
        if (c.key && mKey < 0)
            mKey = i;
        if (c.cell + 1 > mCellCount)
            mCellCount = c.cell + 1;
    }
    mCollection = new ColumnCollection(*this);
}

Layout::~Layout()
{
    mCollection->release();
}

IK4VTableColumnCollection *Layout::columns() const
{
    mCollection->addRef();
    return mCollection;
}

int Layout::find(const char *id) const
{
    if (!id)
        return -1;
    for (int i = 0; i < size(); ++i)
        if (std::strcmp(column(i).id.c_str(), id) == 0)
            return i;
    return -1;
}

namespace {

LayoutPtr makeTableLayout(const TableInfo &info, bool tableRow)
{
    std::vector<ColumnDef> columns;
    for (int i = 0; i < info.count; ++i)
    {
        const ColumnInfo &c = info.columns[i];
        if (c.computed && !tableRow)
            continue;
        // The cell stays the column's index in the table, so dropping computed columns leaves gaps
        // rather than shifting cells. Only column 0 is marked as the key.
        columns.push_back(ColumnDef{c.id, static_cast<int>(c.type), i == 0, i});
    }
    return std::make_shared<const Layout>(info.table, std::move(columns));
}

} // namespace

const LayoutPtr &tableLayout(K4VTable table, bool tableRow)
{
    // Made once and never destroyed: rows may outlive static destruction.
    static const std::vector<LayoutPtr> *layouts = [] {
        auto *all = new std::vector<LayoutPtr>();
        for (int t = 0; t <= static_cast<int>(K4VTable::Summary); ++t)
        {
            const TableInfo *info = findTableInfo(static_cast<K4VTable>(t));
            all->push_back(makeTableLayout(*info, false));
            all->push_back(makeTableLayout(*info, true));
        }
        return all;
    }();
    const int t = static_cast<int>(table);
    if (t < 0 || t > static_cast<int>(K4VTable::Summary))
        throw std::invalid_argument("not a trading table");
    // Entries alternate between response and live layouts, so table value 3 with tableRow set is
    // entry 7.
    return (*layouts)[static_cast<size_t>(t * 2 + (tableRow ? 1 : 0))];
}

namespace {
// The trading tables' layouts, and with them their column collections, live from
// the library's load on, so the live-object ledger counts them from the start.
const bool kTableLayoutsMade = (tableLayout(K4VTable::Offers, false), true);
} // namespace

} // namespace rows
} // namespace standin
