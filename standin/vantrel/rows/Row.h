#pragma once

// The row snapshot every stand-in row is made of: a layout (the columns it shows
// and the table type it reports) and its cells, both immutable and shared. A
// change of a table makes a new row; rows already handed out never change.

#include <vantrel/IK4VRow.h>
#include <vantrel/IK4VTableColumn.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Columns.h"
#include "Live.h"
#include "Schema.h"

namespace standin {
namespace rows {

/// One cell; which field holds its value depends on the column's type (a date
/// is an OLE date in `real`).
struct Cell
{
    std::int32_t integer = 0;
    double real = 0.0;
    std::string text;
    bool textNull = false;
    bool boolean = false;
    bool valid = true;   ///< the library holds a value for the field
    bool changed = false; ///< differs from the row this one replaced
};

typedef std::vector<Cell> Cells;

/// Whether two cells hold the same value (and validity), whatever they say of
/// being changed.
bool sameValue(const Cell &a, const Cell &b);

/// What every stand-in row is, whichever interface it offers.
class RowCore
{
public:
    RowCore(LayoutPtr layout, std::shared_ptr<const Cells> cells);
    virtual ~RowCore();

    const LayoutPtr &layout() const { return mLayout; }
    const Cells &cells() const { return *mCells; }

    /// The stand-in row behind `row`, or null when `row` is null or not one.
    static const RowCore *of(IK4VRow *row);

    /// Whether the server sent a value for the cell of column `index` (false for
    /// an index outside the row).
    bool cellValid(int index) const;
    /// The text of the key column ("" when the row has none).
    std::string key() const;
    /// The key of `row`: "" when it is null, not a stand-in row or has no key.
    static std::string keyOf(IK4VRow *row);

protected:
    const void *cellPointer(int index) const;
    bool cellChanged(int index) const;

    // Typed reads by cell index, for the typed getters.
    const Cell &cell(int index) const { return (*mCells)[static_cast<size_t>(index)]; }
    const char *text(int index) const
    {
        const Cell &c = cell(index);
        return c.textNull ? nullptr : c.text.c_str();
    }
    int integer(int index) const { return cell(index).integer; }
    double real(int index) const { return cell(index).real; }
    bool boolean(int index) const { return cell(index).boolean; }
    bool valid(int index) const { return cell(index).valid; }

private:
    const LayoutPtr mLayout;
    const std::shared_ptr<const Cells> mCells;
};

/// A row offering the interface I (IK4VRow or one of the typed row interfaces).
template <class I>
class RowBase : public Counted<I>, public RowCore
{
public:
    RowBase(LayoutPtr layout, std::shared_ptr<const Cells> cells)
        : Counted<I>(LiveKind::Row), RowCore(std::move(layout), std::move(cells))
    {
    }

    const void *getCell(int index) override { return cellPointer(index); }
    bool isCellChanged(int index) override { return cellChanged(index); }
    IK4VTableColumnCollection *getColumns() override { return layout()->columns(); }
    K4VTable getTableType() override { return layout()->table(); }
};

/// A row that offers IK4VRow only.
class BareRow final : public RowBase<IK4VRow>
{
public:
    using RowBase::RowBase;
};

} // namespace rows
} // namespace standin
