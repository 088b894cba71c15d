#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VTableColumnCollection;

/// A row of one of the trading tables: an immutable snapshot of its cells. A
/// change of the table replaces the row; a row already handed out never changes.
class IK4VRow : public IAddRef
{
public:
    /// The cell at column `index`, read as the column's type says (see
    /// IK4VTableColumn::K4VTableColumnType); borrowed, valid while the row lives.
    /// Null for an index outside the row.
    virtual const void *getCell(int index) = 0;
    /// Whether the cell differs from the same cell of the row this one replaced;
    /// false for an index outside the row.
    virtual bool isCellChanged(int index) = 0;
    /// The row's columns, in cell-index order, with one reference for the caller.
    virtual IK4VTableColumnCollection *getColumns() = 0;
    virtual K4VTable getTableType() = 0;
};
