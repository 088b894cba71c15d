#pragma once

#include <vantrel/IAddRef.h>

/// One column of a trading table: its id (the CamelCase name, "OfferID"), the
/// type of its cells and whether it is the table's key.
class IK4VTableColumn : public IAddRef
{
public:
    /// How the cell pointer of a row (IK4VRow::getCell) is to be read.
    enum class K4VTableColumnType : int
    {
        Integer = 0, ///< points to a 32-bit signed integer
        Double = 1,  ///< points to a double
        String = 2,  ///< is the zero-terminated UTF-8 text itself, or null
        Date = 3,    ///< points to a double holding an OLE automation date
        Boolean = 4, ///< points to a one-byte bool
    };

    /// The column id; valid while the column lives, never null.
    virtual const char *getId() = 0;
    virtual K4VTableColumnType getType() = 0;
    virtual bool isKey() = 0;
};

/// The columns of a row or of a table, in cell-index order.
class IK4VTableColumnCollection : public IAddRef
{
public:
    virtual int size() = 0;
    /// The column at `index` with one reference for the caller; null when out of
    /// range.
    virtual IK4VTableColumn *get(int index) = 0;
    /// The column whose id equals `id` exactly, with one reference for the
    /// caller; null when there is none or `id` is null.
    virtual IK4VTableColumn *find(const char *id) = 0;
    /// The key column with one reference for the caller; null when there is none.
    virtual IK4VTableColumn *getKeyColumn() = 0;
};
