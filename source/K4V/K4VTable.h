#pragma once

// CK4VTable: the module's object over one live table of the library. Python sees
// it as K4VTable, a K4VGenericTableResponseReader over the table's own rows with
// the live table's members.

#include <vantrel/IK4VTable.h>

#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "Utils/TAddRefImpl.h"

/// Holds one reference on the library table (through the reader base) and
/// counts its own owners: the Python object, each queued subscription, each
/// queue and search made from it. The last release deletes it, on any thread,
/// without the interpreter lock (it holds no Python object).
class CK4VTable : public tavrix2::python::K4VGenericTableResponseReader, public TThreadSafeAddRefImpl<IAddRef>
{
public:
    explicit CK4VTable(IK4VTable *table);
    ~CK4VTable() override;

    /// The count (TThreadSafeAddRefImpl); the last release deletes the table
    /// object.
    long addRef() override;
    long release() override;

    void subscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener);
    void unsubscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener);
    void subscribeStatus(IK4VTableListener *listener);
    void unsubscribeStatus(IK4VTableListener *listener);
    K4VTableStatus getStatus();
    void forEachRow(IK4VEachRowListener *listener);
    bool isCellChanged(int row, int column);
    bool getNextGenericRow(IK4VTableIterator &iterator, IK4VRow *&row);
    bool getNextGenericRowByColumnValue(const char *columnId, const void *value, IK4VTableIterator &iterator,
                                        IK4VRow *&row);
    bool getNextGenericRowByMultiColumnValues(int count, const char **columnIds, K4VRelationalOperators *operators,
                                              const void **values, K4VLogicOperators logic,
                                              IK4VTableIterator &iterator, IK4VRow *&row);
    bool getNextGenericRowByColumnValues(const char *columnId, K4VRelationalOperators op, int count,
                                         const void **values, IK4VTableIterator &iterator, IK4VRow *&row);
    bool getNextGenericRowByCondition(const char *columnId, K4VRelationalOperators op, const void **values,
                                      IK4VTableIterator &iterator, IK4VRow *&row);
    IK4VUpdateEventQueue *getUpdateEventQueue(K4VTableUpdateType type, bool serverOnly);
    void releaseUpdateEventQueue(IK4VUpdateEventQueue *queue);
    IK4VAllEventQueue *getAllEventQueue(bool serverOnly);
    void releaseAllEventQueue(IK4VAllEventQueue *queue);
    K4VTableEventsFilter getTableEventsFilter();
    void setTableEventsFilter(K4VTableEventsFilter filter);

private:
    IK4VTable *const mTable; // no reference of its own: the reader base holds one
};
