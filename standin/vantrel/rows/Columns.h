#pragma once

// Columns and column collections over a Layout. Each get or find makes a new
// column object; a column keeps its layout alive, so its id stays valid as long
// as the column does.

#include <vantrel/IK4VTableColumn.h>

#include "Live.h"
#include "Schema.h"

namespace standin {
namespace rows {

class TableColumn final : public Counted<IK4VTableColumn>
{
public:
    TableColumn(LayoutPtr layout, int index);

    const char *getId() override;
    K4VTableColumnType getType() override;
    bool isKey() override;

private:
    const LayoutPtr mLayout;
    const int mIndex;
};

class ColumnCollection final : public Counted<IK4VTableColumnCollection>
{
public:
    explicit ColumnCollection(LayoutPtr layout);

    int size() override;
    IK4VTableColumn *get(int index) override;
    IK4VTableColumn *find(const char *id) override;
    IK4VTableColumn *getKeyColumn() override;

private:
    IK4VTableColumn *column(int index);

    const LayoutPtr mLayout;
};

} // namespace rows
} // namespace standin
