#pragma once

// A batch of table changes (a TABLES_UPDATES response) as Python reads it:
// K4VTablesUpdatesReader and its items, K4VTablesUpdatesReaderItem.

#include <boost/python/object.hpp>
#include <vantrel/IK4VRow.h>
#include <vantrel/IK4VTablesUpdatesReader.h>
#include <vantrel/K4V2Enums.h>

#include "Utils/AutoRelease.h"
#include "Utils/K4VObjectIteratorContainer.h"

/// One change of a batch: the row (one reference of its own), the kind of change
/// and the table. Holds nothing of the reader, so it outlives it.
class K4VTablesUpdatesReaderItem
{
public:
    /// Takes a reference of its own on the non-null `row`.
    K4VTablesUpdatesReaderItem(IK4VRow *row, K4VTableUpdateType type, K4VTable table);
    K4VTablesUpdatesReaderItem(const K4VTablesUpdatesReaderItem &) = delete;
    K4VTablesUpdatesReaderItem &operator=(const K4VTablesUpdatesReaderItem &) = delete;

    /// The row with one more reference, which the caller owns.
    IK4VRow *getRow();
    K4VTableUpdateType getType() const { return mType; }
    K4VTable getTable() const { return mTable; }

private:
    AutoRelease<IK4VRow> mRow;
    const K4VTableUpdateType mType;
    const K4VTable mTable;
};

namespace tavrix2 {
namespace python {

/// Element getter behind get and iteration: no element for a null reader or an
/// index not below the count; None for a summary or unknown table, or a null row
/// (the reader does not change, so a null is the update's own); else a new item.
Element K4VTablesUpdatesReaderContainerGetter(IK4VTablesUpdatesReader *reader, unsigned long index);
unsigned long K4VTablesUpdatesReaderContainerSize(IK4VTablesUpdatesReader *reader);

typedef K4VObjectIteratorContainer<IK4VTablesUpdatesReader, K4VTablesUpdatesReaderContainerGetter,
                                   K4VTablesUpdatesReaderContainerSize>
    K4VTablesUpdatesReaderContainer;

/// The Python K4VTablesUpdatesReader: one reference of its own on the library
/// reader; each operation forwards to it with the index unchanged (row getters
/// hand over the library's reference).
class K4VTablesUpdatesReaderHelper : public K4VTablesUpdatesReaderContainer
{
public:
    explicit K4VTablesUpdatesReaderHelper(IK4VTablesUpdatesReader *reader);

    virtual double getServerTime();
    virtual int size();
    virtual K4VTableUpdateType getUpdateType(int index);
    virtual K4VTable getUpdateTable(int index);
    virtual IK4VOfferRow *getOfferRow(int index);
    virtual IK4VAccountRow *getAccountRow(int index);
    virtual IK4VOrderRow *getOrderRow(int index);
    virtual IK4VTradeRow *getTradeRow(int index);
    virtual IK4VClosedTradeRow *getClosedTradeRow(int index);
    virtual IK4VMessageRow *getMessageRow(int index);
};

/// Registers K4VTablesUpdatesReaderItem, _K4VTablesUpdatesReader and
/// K4VTablesUpdatesReader, after their shared-pointer converters.
void initK4VTablesUpdatesReader();

} // namespace python
} // namespace tavrix2
