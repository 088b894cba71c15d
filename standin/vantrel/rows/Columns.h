#pragma once

// Columns and column collections. A collection makes its columns once and hands
// them out with a reference (get, find, getKeyColumn), as the library does; a
// column carries its own description, so it stays valid after its collection
// and the rows it came from are gone. Every layout owns the one collection that
// all rows of that layout hand out.

#include <vantrel/IK4VTableColumn.h>

#include <vector>

#include "Live.h"
#include "Schema.h"

namespace standin {
namespace rows {

class TableColumn final : public Counted<IK4VTableColumn>
{
public:
    explicit TableColumn(const ColumnDef &definition);

    const char *getId() override;
    K4VTableColumnType getType() override;
    bool isKey() override;

private:
    const ColumnDef mDefinition;
};

class ColumnCollection final : public Counted<IK4VTableColumnCollection>
{
public:
    /// The columns of `layout`, in its order.
    explicit ColumnCollection(const Layout &layout);

    int size() override;
    IK4VTableColumn *get(int index) override;
    IK4VTableColumn *find(const char *id) override;
    IK4VTableColumn *getKeyColumn() override;

private:
    ~ColumnCollection() override;
    /// The column at `index` with a reference for the caller; null outside.
    IK4VTableColumn *handOut(int index);

    std::vector<TableColumn *> mColumns; ///< one reference each
    const int mKey;
};

} // namespace rows
} // namespace standin
