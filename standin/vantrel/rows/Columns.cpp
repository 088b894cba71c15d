#include "Columns.h"

#include "../server/Support.h"

namespace standin {
namespace rows {

std::atomic<long long> &liveCounter(LiveKind kind)
{
    // The server's ledger keeps its counters for the life of the process.
    static std::atomic<long long> *const counters[] = {
        &ledger::counter("row"),
        &ledger::counter("table_column"),
        &ledger::counter("table_column_collection"),
    };
    static_assert(sizeof counters / sizeof counters[0] == static_cast<size_t>(LiveKind::Count),
                  "a counter per kind");
    return *counters[static_cast<size_t>(kind)];
}

TableColumn::TableColumn(LayoutPtr layout, int index)
    : Counted(LiveKind::Column), mLayout(std::move(layout)), mIndex(index)
{
}

const char *TableColumn::getId()
{
    return mLayout->column(mIndex).id.c_str();
}

IK4VTableColumn::K4VTableColumnType TableColumn::getType()
{
    return static_cast<K4VTableColumnType>(mLayout->column(mIndex).type);
}

bool TableColumn::isKey()
{
    return mLayout->column(mIndex).key;
}

ColumnCollection::ColumnCollection(LayoutPtr layout)
    : Counted(LiveKind::ColumnCollection), mLayout(std::move(layout))
{
}

int ColumnCollection::size()
{
    return mLayout->size();
}

IK4VTableColumn *ColumnCollection::column(int index)
{
    if (!mLayout->contains(index))
        return nullptr;
    return new TableColumn(mLayout, index);
}

IK4VTableColumn *ColumnCollection::get(int index)
{
    return column(index);
}

IK4VTableColumn *ColumnCollection::find(const char *id)
{
    return column(mLayout->find(id));
}

IK4VTableColumn *ColumnCollection::getKeyColumn()
{
    return column(mLayout->keyIndex());
}

} // namespace rows
} // namespace standin
