#pragma once

// What the stand-in knows of a table's columns.
//
// A TableInfo lists every column of a table as the live table shows it (the
// first is the key); a row's cells are kept in that order. A Layout is what one
// kind of row (or a column collection) shows: an ordered choice of columns, each
// naming the cell it reads. Rows of a response show the table's own columns;
// rows of the live table show those and the columns the table computes.
// Layouts are immutable and shared by every row that uses them; each owns the
// column collection its rows hand out.

#include <vantrel/IK4VTableColumn.h>
#include <vantrel/K4V2Enums.h>

#include <memory>
#include <string>
#include <vector>

namespace standin {
namespace rows {

struct ColumnInfo
{
    const char *id;
    IK4VTableColumn::K4VTableColumnType type;
    bool computed; ///< shown by the live table's rows only
};

struct TableInfo
{
    K4VTable table;
    const ColumnInfo *columns;
    int count;
};

/// The columns of one of the seven tables; null for any other value.
const TableInfo *findTableInfo(K4VTable table);

/// One column as a layout shows it. `type` is an int so that a layout made for a
/// test can carry a type outside the enumeration.
struct ColumnDef
{
    std::string id;
    int type;
    bool key;
    int cell; ///< index of the cell the column reads
};

class Layout
{
public:
    /// `reported` is the table type the rows of this layout report.
    Layout(K4VTable reported, std::vector<ColumnDef> columns);
    ~Layout();
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;

    K4VTable table() const { return mTable; }
    int size() const { return static_cast<int>(mColumns.size()); }
    /// The column at `index`, which must be valid.
    const ColumnDef &column(int index) const { return mColumns[static_cast<size_t>(index)]; }
    bool contains(int index) const { return index >= 0 && index < size(); }
    /// The index of the column with exactly this id, or -1 (also for null).
    int find(const char *id) const;
    /// The index of the key column, or -1.
    int keyIndex() const { return mKey; }
    /// Number of cells a row of this layout needs (the highest cell read, plus one).
    int cellCount() const { return mCellCount; }
    /// The collection of this layout's columns, one reference for the caller.
    IK4VTableColumnCollection *columns() const;

private:
    K4VTable mTable;
    std::vector<ColumnDef> mColumns;
    int mKey = -1;
    int mCellCount = 0;
    IK4VTableColumnCollection *mCollection = nullptr; ///< one reference of the layout's own
};

typedef std::shared_ptr<const Layout> LayoutPtr;

/// The layout of a row of one of the seven tables: `tableRow` for the rows of the
/// live table (every column), else for the rows of responses and updates (the
/// table's own columns). Throws std::invalid_argument for another table value.
const LayoutPtr &tableLayout(K4VTable table, bool tableRow);

} // namespace rows
} // namespace standin
