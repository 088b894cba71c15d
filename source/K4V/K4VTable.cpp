// The live tables: K4VTable over CK4VTable, K4VTableManager, and the
// registration of the tables' classes.

#include "K4V/K4VTable.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>

#include <vantrel/IK4VTableManager.h>

#include "K4V/K4VEventQueues.h"
#include "K4V/K4VRow.h"
#include "K4V/K4VTableColumn.h"
#include "K4V/K4VTableListeners.h"
#include "K4V/K4VTableSearch.h"
#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "K4V/Rows/K4VRows.h"
#include "Utils/AutoRelease.h"
#include "Utils/CallPolicies.h"
#include "Utils/LateCaller.h"
#include "Utils/PythonPointer.h"
#include "registration.h"

// --- CK4VTable ------------------------------------------------------------------------------

CK4VTable::CK4VTable(IK4VTable *table) : K4VGenericTableResponseReader(table), mTable(table) {}

// Empty because mTable holds no count of its own, so nothing is released here; the library table's
// reference goes with the reader base.
CK4VTable::~CK4VTable() {}

// Both counting members name TThreadSafeAddRefImpl<IAddRef> explicitly, so addRef and release on a
// CK4VTable reach that one thread-safe count.
long CK4VTable::addRef() { return TThreadSafeAddRefImpl<IAddRef>::addRef(); }

long CK4VTable::release() { return TThreadSafeAddRefImpl<IAddRef>::release(); }

// Every member from here down to setTableEventsFilter passes its arguments unchanged to the
// library table and returns its result as is. None of them touches the count or the interpreter
// lock.
void CK4VTable::subscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener)
{
    mTable->subscribeUpdate(type, listener);
}
void CK4VTable::unsubscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener)
{
    mTable->unsubscribeUpdate(type, listener);
}
void CK4VTable::subscribeStatus(IK4VTableListener *listener) { mTable->subscribeStatus(listener); }
void CK4VTable::unsubscribeStatus(IK4VTableListener *listener) { mTable->unsubscribeStatus(listener); }
K4VTableStatus CK4VTable::getStatus() { return mTable->getStatus(); }
void CK4VTable::forEachRow(IK4VEachRowListener *listener) { mTable->forEachRow(listener); }
bool CK4VTable::isCellChanged(int row, int column) { return mTable->isCellChanged(row, column); }
bool CK4VTable::getNextGenericRow(IK4VTableIterator &iterator, IK4VRow *&row)
{
    return mTable->getNextGenericRow(iterator, row);
}
bool CK4VTable::getNextGenericRowByColumnValue(const char *columnId, const void *value, IK4VTableIterator &iterator,
                                               IK4VRow *&row)
{
    return mTable->getNextGenericRowByColumnValue(columnId, value, iterator, row);
}
bool CK4VTable::getNextGenericRowByMultiColumnValues(int count, const char **columnIds,
                                                     K4VRelationalOperators *operators, const void **values,
                                                     K4VLogicOperators logic, IK4VTableIterator &iterator,
                                                     IK4VRow *&row)
{
    return mTable->getNextGenericRowByMultiColumnValues(count, columnIds, operators, values, logic, iterator, row);
}
bool CK4VTable::getNextGenericRowByColumnValues(const char *columnId, K4VRelationalOperators op, int count,
                                                const void **values, IK4VTableIterator &iterator, IK4VRow *&row)
{
    return mTable->getNextGenericRowByColumnValues(columnId, op, count, values, iterator, row);
}
bool CK4VTable::getNextGenericRowByCondition(const char *columnId, K4VRelationalOperators op, const void **values,
                                             IK4VTableIterator &iterator, IK4VRow *&row)
{
    return mTable->getNextGenericRowByCondition(columnId, op, values, iterator, row);
}
IK4VUpdateEventQueue *CK4VTable::getUpdateEventQueue(K4VTableUpdateType type, bool serverOnly)
{
    return mTable->getUpdateEventQueue(type, serverOnly);
}
void CK4VTable::releaseUpdateEventQueue(IK4VUpdateEventQueue *queue) { mTable->releaseUpdateEventQueue(queue); }
IK4VAllEventQueue *CK4VTable::getAllEventQueue(bool serverOnly) { return mTable->getAllEventQueue(serverOnly); }
void CK4VTable::releaseAllEventQueue(IK4VAllEventQueue *queue) { mTable->releaseAllEventQueue(queue); }
K4VTableEventsFilter CK4VTable::getTableEventsFilter() { return mTable->getTableEventsFilter(); }
void CK4VTable::setTableEventsFilter(K4VTableEventsFilter filter) { mTable->setTableEventsFilter(filter); }

namespace tavrix2 {
namespace python {

namespace {

// Binding pairs of the subscribe members, for the reference policies.
struct TableUpdateSubscription
{
};
struct TableStatusSubscription
{
};
struct UpdatesProcessStatusSubscription
{
    // Only this tag names an Owner, the manager, and initK4VTable registers IK4VTableManager with
    // registerSubscriptionOwner.
    typedef IK4VTableManager Owner;
};

// --- K4VTable -----------------------------------------------------------------------------------

/// Queues one library (un)subscription of the listener's helper on the
/// deferred-call worker. The queued call holds a count on the table and a
/// reference on the helper, given back when it has run or been dropped, without
/// touching Python.
void queueSubscription(CK4VTable &table, K4VTableListenerImpl &listener,
                       const std::function<void(CK4VTable &, IK4VTableListener *)> &operation)
{
    // The count is taken before the shared_ptr wraps the table, so the release done by
    // AutoReleaseCaller balances it. For example, Python holds the table (count 1) and calls
    // subscribe_update (count 2), then drops the table (count 1). Once the worker has run the call
    // and the closure goes, the count reaches 0 and the table is deleted on the worker's side.
    table.addRef();
    std::shared_ptr<CK4VTable> heldTable(&table, AutoReleaseCaller<CK4VTable>());
    // The helper is looked up now, on the calling thread, and the queued closure keeps only the
    // helper, never the Python listener object.
    K4VTableListenerHelper *helper = listener.getHelper();
    helper->addRef();
    std::shared_ptr<K4VTableListenerHelper> heldHelper(helper, AutoReleaseCaller<K4VTableListenerHelper>());
    // operation is captured by value because the std::function it refers to is usually a temporary
    // built at the call site, gone once queueSubscription returns.
    LateCaller::getInstance().callLater(
        [heldTable, heldHelper, operation]() { operation(*heldTable, heldHelper.get()); });
}

void table_subscribeUpdate(CK4VTable &table, K4VTableUpdateType type, K4VTableListenerImpl &listener)
{
    // The listener's work starts before the library subscription is even queued, so it is ready
    // for the first notification the helper passes on after the worker subscribes.
    listener.startWork();
    queueSubscription(table, listener, [type](CK4VTable &t, IK4VTableListener *h) { t.subscribeUpdate(type, h); });
}

void table_unsubscribeUpdate(CK4VTable &table, K4VTableUpdateType type, K4VTableListenerImpl &listener)
{
    // endWork runs at once, while the library unsubscribe waits on the worker. Until then the
    // library can still reach the helper, but the listener's work has already ended.
    listener.endWork();
    queueSubscription(table, listener,
                      [type](CK4VTable &t, IK4VTableListener *h) { t.unsubscribeUpdate(type, h); });
}

void table_subscribeStatus(CK4VTable &table, K4VTableListenerImpl &listener)
{
    listener.startWork();
    queueSubscription(table, listener, [](CK4VTable &t, IK4VTableListener *h) { t.subscribeStatus(h); });
}

// As with unsubscribe_update, the listener's work ends before the library call is queued.
void table_unsubscribeStatus(CK4VTable &table, K4VTableListenerImpl &listener)
{
    listener.endWork();
    queueSubscription(table, listener, [](CK4VTable &t, IK4VTableListener *h) { t.unsubscribeStatus(h); });
}

/// The library walks the rows on this thread, with the interpreter lock held;
/// the first error on_each_row raised is raised once the walk is over.
void table_forEachRow(CK4VTable &table, K4VEachRowListenerImpl &listener)
{
    // walk spans the library call, and raiseKept comes only after forEachRow returns, so no Python
    // error is raised while the library is inside its walk.
    K4VEachRowListenerImpl::Walk walk(listener);
    table.forEachRow(listener.getHelper());
    walk.raiseKept();
}

// The reader's members again, bound on the table's own class: a call then takes
// the table as the class its Python object holds, with no search through the
// class hierarchy for the reader base.
unsigned long table_size(CK4VTable &table) { return table.size(); }
boost::python::object table_getRow(CK4VTable &table, unsigned long index) { return table.get(index); }
boost::python::object table_iter(CK4VTable &table) { return table.iter(); }

// Makes Table_getUpdateEventQueue for two to three arguments, so get_update_event_queue can be
// called from Python without the last one, which then takes the function's default.
BOOST_PYTHON_FUNCTION_OVERLOADS(Table_getUpdateEventQueue, table_getUpdateEventQueue, 2, 3)

// --- K4VTableManager ------------------------------------------------------------------------------

boost::shared_ptr<CK4VTable> tableManager_getTable(IK4VTableManager &manager, K4VTable kind)
{
    // AutoRelease gives the reference back on the null path as well as after the wrapper is built.
    AutoRelease<IK4VTable> table(manager.getTable(kind));
    // A null table from the manager becomes an empty shared_ptr, which Boost.Python returns to
    // Python as None.
    if (!table)
        return boost::shared_ptr<CK4VTable>();
    // The wrapper takes its own reference; the one getTable handed over goes.
    return makePythonPointer<CK4VTable>(new CK4VTable(table.get()), &DefaultCustomDeleter<CK4VTable>);
}

void allEventQueue_subscribeUpdatesProcessStatus(IK4VTableManager &manager,
                                                 K4VUpdatesProcessStatusListenerImpl &listener)
{
    // Unlike the table subscriptions, this one is made directly, on the calling thread with the
    // interpreter lock held. startWork comes first so the listener is ready before the library can
    // notify.
    listener.startWork();
    manager.subscribeUpdatesProcessStatus(listener.getHelper());
}

/// Once the gate is closed, the library may wait for a notification in flight,
/// which needs the interpreter lock: it is given up for the call. Once the
/// interpreter's exit has begun, a notification may never end (its thread ended
/// or kept where it stood): the library is not asked then, and the listener stays
/// subscribed there; the closed gate lets nothing through.
void allEventQueue_unsubscribeUpdatesProcessStatus(IK4VTableManager &manager,
                                                   K4VUpdatesProcessStatusListenerImpl &listener)
{
    listener.endWork();
    if (InterpreterExit::begun())
        return;
    // The helper is read before the lock is given up, and the call itself captures only the
    // manager and the raw helper pointer.
    K4VUpdatesProcessStatusListenerHelper *helper = listener.getHelper();
    callWithoutGIL([&manager, helper]() { manager.unsubscribeUpdatesProcessStatus(helper); });
}

void registerK4VTable()
{
    using namespace boost::python;
    // no_init leaves Python without a constructor, so a K4VTable comes from the manager's
    // get_table. Each reference policy's index is the listener's position, counting the table as
    // 0: 2 for (table, type, listener) and 1 for (table, listener). Subscribe and unsubscribe of a
    // pair share a tag, so the reference one adds, the other removes.
    class_<CK4VTable, bases<K4VGenericTableResponseReader>, boost::noncopyable>(
        "K4VTable", "The class provides access to a table.", no_init)
        .def("subscribe_update", &table_subscribeUpdate, incref_arg_value_policy<2, TableUpdateSubscription>(),
             "Subscribes table listener to table updates.")
        .def("unsubscribe_update", &table_unsubscribeUpdate, decref_arg_value_policy<2, TableUpdateSubscription>(),
             "Unsubscribes table listener from table updates.")
        .def("subscribe_status", &table_subscribeStatus, incref_arg_value_policy<1, TableStatusSubscription>(),
             "Subscribes table listener to changes in table status.")
        .def("unsubscribe_status", &table_unsubscribeStatus, decref_arg_value_policy<1, TableStatusSubscription>(),
             "Unsubscribes table listener from changes in table status.")
        .def("__iter__", &table_iter)
        .def("__getitem__", &table_getRow)
        .def("get_row", &table_getRow, "Gets a row by its index.")
        .add_property("size", &table_size, "Gets the number of rows in the reader.")
        .def("__len__", &table_size, "Reserved for future use.")
        .add_property("status", &CK4VTable::getStatus, "Gets the status of the table.")
        .def("for_each_row", &table_forEachRow, "Iterates through the rows of the table.")
        .def("is_cell_changed", &CK4VTable::isCellChanged, "Defines whether the cell is changed.")
        .def("get_rows_by_column_value", &table_NextGenericRowByColumnValue,
             "Gets rows containing a specified column value.")
        .def("get_rows_by_multi_column_values", &table_NextGenericRowByMultiColumnValues,
             "Gets rows containing a number of specified column values that satisfy specified conditions.")
        .def("get_rows_by_column_values", &table_NextGenericRowByColumnValues,
             "Gets rows containing any of the specified column values.")
        .def("get_rows_by_condition", &table_NextGenericRowByCondition,
             "Gets rows containing column values that satisfy a specified condition.")
        .def("get_update_event_queue", &table_getUpdateEventQueue, Table_getUpdateEventQueue("Reserved for future use."))
        .add_property("all_event_queue", &table_getAllEventQueue, "Reserved for future use.")
        .add_property("table_events_filter", &CK4VTable::getTableEventsFilter, &CK4VTable::setTableEventsFilter,
                      "Gets or sets a filter to receive trading events only and not receive events caused by data "
                      "recalculation.");
}

void registerK4VTableManager()
{
    using namespace boost::python;
    // The manager is exposed as the library's own interface, not a wrapper. lock_updates runs
    // through without_gil, with the interpreter lock given up, while unlock_updates keeps it. The
    // update-process subscription uses index 1, the listener after the manager.
    class_<IK4VTableManager, boost::noncopyable>(
        "K4VTableManager", "The class creates and maintains trading tables in the Vantrel memory.", no_init)
        .def("get_table", &tableManager_getTable, "Gets an instance of a trading table.")
        .add_property("status", &IK4VTableManager::getStatus, "Gets a table manager status.")
        .def("lock_updates", &without_gil<&IK4VTableManager::lockUpdates>::call, "Locks tables updates.")
        .def("unlock_updates", &IK4VTableManager::unlockUpdates, "Unlocks tables updates.")
        .def("subscribe_updates_process_status", &allEventQueue_subscribeUpdatesProcessStatus,
             incref_arg_value_policy<1, UpdatesProcessStatusSubscription>(), "Reserved for future use.")
        .def("unsubscribe_updates_process_status", &allEventQueue_unsubscribeUpdatesProcessStatus,
             decref_arg_value_policy<1, UpdatesProcessStatusSubscription>(), "Reserved for future use.")
        .add_property("tables_update_event_queue", &tableManager_getTablesUpdateEventQueue,
                      "Reserved for future use.");
}

} // namespace

// Boost.Python needs a class's bases wrapped before the class itself, so
// initK4VGenericTableResponseReader runs ahead of registerK4VTable.
void initK4VTable()
{
    using namespace boost::python;

    initK4VTableColumn();
    initK4VRow();
    initK4VOfferRow();
    initK4VAccountRow();
    initK4VOrderRow();
    initK4VTableManagerListener();
    initK4VClosedTradeRow();
    initK4VTradeRow();
    initK4VMessageRow();
    initK4VSummaryRow();
    initK4VUpdateEventQueueListener();
    initK4VUpdatesProcessStatusListener();
    initK4VAllEventQueueListener();

    // Shared-pointer converters.
    registerK4VGenericTableResponseReaderPointer();
    // Lets the boost::shared_ptr<CK4VTable> result of tableManager_getTable reach Python as a
    // K4VTable, since the class itself is declared without a shared_ptr holder.
    register_ptr_to_python<boost::shared_ptr<CK4VTable>>();
    registerSubscriptionOwner<IK4VTableManager>();
    registerK4VEventQueuePointers();
    registerK4VTableIteratorPointer();
    registerK4VGenericTableResponseReaderContainerPointer();

    hookRowAttributes();

    initK4VGenericTableResponseReader();
    registerK4VTableListener();
    registerK4VEachRowListener();
    registerK4VTableIterator();
    registerK4VTable();
    registerK4VTableManager();
    registerK4VEventQueues();
}

} // namespace python
} // namespace tavrix2
