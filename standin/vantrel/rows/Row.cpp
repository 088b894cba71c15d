/*
 * Reads the cells of an immutable row snapshot by column index. The layout maps a column index to
 * its cell index and type, and the matching typed field of that cell gives the answer. An index
 * outside the layout gives null, false or an empty key rather than failing.
 */
#include "Row.h"

namespace standin {
namespace rows {

RowCore::RowCore(LayoutPtr layout, std::shared_ptr<const Cells> cells)
    : mLayout(std::move(layout)), mCells(std::move(cells))
{
}

RowCore::~RowCore() {}

// A cross-cast: RowBase derives from both the interface and RowCore, so dynamic_cast finds the
// RowCore beside it. A null row or a foreign row gives null.
const RowCore *RowCore::of(IK4VRow *row)
{
    return dynamic_cast<const RowCore *>(row);
}

const void *RowCore::cellPointer(int index) const
{
    if (!mLayout->contains(index))
        return nullptr;
    const ColumnDef &column = mLayout->column(index);
    const Cell &c = cell(column.cell);
    // A type outside the five listed, which CustomRowBuilder::column can make, falls through to
    // the null below.
    switch (static_cast<IK4VTableColumn::K4VTableColumnType>(column.type))
    {
    case IK4VTableColumn::K4VTableColumnType::Integer: return &c.integer;
    case IK4VTableColumn::K4VTableColumnType::Double:
    case IK4VTableColumn::K4VTableColumnType::Date: return &c.real;
    case IK4VTableColumn::K4VTableColumnType::String: return c.textNull ? nullptr : c.text.c_str();
    case IK4VTableColumn::K4VTableColumnType::Boolean: return &c.boolean;
    }
    return nullptr;
}

bool RowCore::cellValid(int index) const
{
    return mLayout->contains(index) && cell(mLayout->column(index).cell).valid;
}

std::string RowCore::key() const
{
    // Reads the text field whatever the key column's type is.
    const int index = mLayout->keyIndex();
    return index < 0 ? std::string() : cell(mLayout->column(index).cell).text;
}

std::string RowCore::keyOf(IK4VRow *row)
{
    const RowCore *core = of(row);
    return core ? core->key() : std::string();
}

bool RowCore::cellChanged(int index) const
{
    return mLayout->contains(index) && cell(mLayout->column(index).cell).changed;
}

} // namespace rows
} // namespace standin
