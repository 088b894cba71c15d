/*
 * Builds the column objects that rows hand out, and finds the ledger counter that each counted
 * kind of object reports to. A ColumnCollection makes one TableColumn per layout column when it is
 * built and keeps one reference on each. Every getter passes out an extra reference through
 * handOut, and the caller releases it.
 */
#include "Columns.h"

#include <cstring>

#include "../server/Support.h"

namespace standin {
namespace rows {

// The array is built on the first call and reused. Its entries must stay in the order of
// LiveKind's enumerators, because the kind is the index.
std::atomic<long long> &liveCounter(LiveKind kind)
{
    // The server's ledger keeps its counters for the life of the process.
    static std::atomic<long long> *const counters[] = {
        &ledger::counter("row"),
        &ledger::counter("table_column"),
        &ledger::counter("table_column_collection"),
    };
    // This catches a kind added without a counter, but not a change of order.
    static_assert(sizeof counters / sizeof counters[0] == static_cast<size_t>(LiveKind::Count),
                  "a counter per kind");
    return *counters[static_cast<size_t>(kind)];
}

TableColumn::TableColumn(const ColumnDef &definition) : Counted(LiveKind::Column), mDefinition(definition) {}

const char *TableColumn::getId()
{
    return mDefinition.id.c_str();
}

IK4VTableColumn::K4VTableColumnType TableColumn::getType()
{
    return static_cast<K4VTableColumnType>(mDefinition.type);
}

bool TableColumn::isKey()
{
    return mDefinition.key;
}

ColumnCollection::ColumnCollection(const Layout &layout)
    : Counted(LiveKind::ColumnCollection), mKey(layout.keyIndex())
{
    mColumns.reserve(static_cast<size_t>(layout.size()));
    for (int i = 0; i < layout.size(); ++i)
        mColumns.push_back(new TableColumn(layout.column(i)));
}

ColumnCollection::~ColumnCollection()
{
    for (TableColumn *column : mColumns)
        column->release();
}

int ColumnCollection::size()
{
    return static_cast<int>(mColumns.size());
}

// getKeyColumn with no key column, whose index is below zero, also lands here and gets null with
// no reference taken.
IK4VTableColumn *ColumnCollection::handOut(int index)
{
    if (index < 0 || index >= size())
        return nullptr;
    TableColumn *column = mColumns[static_cast<size_t>(index)];
    column->addRef();
    return column;
}

IK4VTableColumn *ColumnCollection::get(int index)
{
    return handOut(index);
}

// A linear scan by strcmp; when ids repeat, the first column wins.
IK4VTableColumn *ColumnCollection::find(const char *id)
{
    if (!id)
        return nullptr;
    for (int i = 0; i < size(); ++i)
        if (std::strcmp(mColumns[static_cast<size_t>(i)]->getId(), id) == 0)
            return handOut(i);
    return nullptr;
}

IK4VTableColumn *ColumnCollection::getKeyColumn()
{
    return handOut(mKey);
}

} // namespace rows
} // namespace standin
