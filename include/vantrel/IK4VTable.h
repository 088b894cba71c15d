#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/IK4VGenericTableResponseReader.h>
#include <vantrel/IK4VTableIterator.h>
#include <vantrel/K4V2Enums.h>

class IK4VRow;
class IK4VUpdateEventQueue;
class IK4VAllEventQueue;

/// Told of the rows added to, changed in and deleted from a live table, and of
/// the table's status. Called on a thread of the library, never inside a call of
/// the caller. The row id is the row's key; the row is borrowed (take a
/// reference to keep it), and stays readable after the table has moved on.
class IK4VTableListener : public IAddRef
{
public:
    virtual void onAdded(const char *rowId, IK4VRow *row) = 0;
    virtual void onChanged(const char *rowId, IK4VRow *row) = 0;
    virtual void onDeleted(const char *rowId, IK4VRow *row) = 0;
    virtual void onStatusChanged(K4VTableStatus status) = 0;
};

/// Called once per row by IK4VTable::forEachRow, on the calling thread, before
/// forEachRow returns. The row is borrowed.
class IK4VEachRowListener : public IAddRef
{
public:
    virtual void onEachRow(const char *rowId, IK4VRow *row) = 0;
};

/// A live trading table of a table manager: its rows now (the reader's
/// operations), kept current by the server's updates. Listeners are passed
/// without a reference (the table takes its own while subscribed). Row and column
/// indexes count from 0.
class IK4VTable : public IK4VGenericTableResponseReader
{
public:
    virtual void subscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener) = 0;
    virtual void unsubscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener) = 0;
    virtual void subscribeStatus(IK4VTableListener *listener) = 0;
    virtual void unsubscribeStatus(IK4VTableListener *listener) = 0;
    virtual K4VTableStatus getStatus() = 0;
    /// Calls the listener once per row, in the table's order, on the calling
    /// thread, holding no lock of the table during the calls.
    virtual void forEachRow(IK4VEachRowListener *listener) = 0;
    /// Whether the last change of the row at `row` touched the cell at `column`;
    /// false for an index outside the table.
    virtual bool isCellChanged(int row, int column) = 0;

    /// Searches: each moves `iterator` past the next row that matches and hands
    /// that row out with one reference; false when no further row matches. A
    /// value points to an int, a double, a one-byte bool or to characters, as
    /// the column's type says.
    virtual bool getNextGenericRow(IK4VTableIterator &iterator, IK4VRow *&row) = 0;
    virtual bool getNextGenericRowByColumnValue(const char *columnId, const void *value,
                                                IK4VTableIterator &iterator, IK4VRow *&row) = 0;
    virtual bool getNextGenericRowByMultiColumnValues(int count, const char **columnIds,
                                                      K4VRelationalOperators *operators, const void **values,
                                                      K4VLogicOperators logic, IK4VTableIterator &iterator,
                                                      IK4VRow *&row) = 0;
    virtual bool getNextGenericRowByColumnValues(const char *columnId, K4VRelationalOperators op, int count,
                                                 const void **values, IK4VTableIterator &iterator,
                                                 IK4VRow *&row) = 0;
    /// `values` holds two values; Between takes them as the closed range.
    virtual bool getNextGenericRowByCondition(const char *columnId, K4VRelationalOperators op,
                                              const void **values, IK4VTableIterator &iterator,
                                              IK4VRow *&row) = 0;

    /// Event queues of the table: obtained here, handed back through the
    /// matching release operation (never released otherwise); null when the
    /// table has none.
    virtual IK4VUpdateEventQueue *getUpdateEventQueue(K4VTableUpdateType type, bool serverOnly) = 0;
    virtual void releaseUpdateEventQueue(IK4VUpdateEventQueue *queue) = 0;
    virtual IK4VAllEventQueue *getAllEventQueue(bool serverOnly) = 0;
    virtual void releaseAllEventQueue(IK4VAllEventQueue *queue) = 0;

    virtual K4VTableEventsFilter getTableEventsFilter() = 0;
    virtual void setTableEventsFilter(K4VTableEventsFilter filter) = 0;
};
