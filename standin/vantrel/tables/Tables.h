#pragma once

// The live tables of a session: a table manager with the seven trading tables,
// loaded from the user's book after the login and kept current by the same
// change batches that reach the session's response listeners as TABLES_UPDATES
// (trading/SessionTrading.h). The tables hold the book's live-table rows
// (immutable snapshots, rows/Rows.h): a change replaces a row, and a row handed
// out stays readable.
//
// Threads: the load and the change batches run on the session's dispatcher,
// which also delivers every status and row event; forEachRow calls back on the
// caller's thread. Listener lists are copied with references before calling
// out, with no lock held (session/ListenerList.h).

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vantrel/IK4VTable.h>
#include <vantrel/IK4VTableManager.h>

#include "../server/RefCounted.h"
#include "../session/ListenerList.h"
#include "../trading/Market.h"
#include "Queues.h"

namespace standin {

class Dispatcher;

namespace tables {

/// One live trading table.
class Table final : public RefCounted<IK4VTable>
{
public:
    explicit Table(K4VTable type);

    // --- the rows, as a reader ---------------------------------------------------
    int size() override;
    IK4VTableColumnCollection *getColumns() override;
    /// For a live table the cell stays valid until the table changes its row.
    const void *getCell(int row, int column) override;
    bool isCellValid(int row, int column) override;
    K4VTable getType() override { return mType; }
    IK4VRow *getGenericRow(int row) override;

    // --- the live table -------------------------------------------------------------
    void subscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener) override;
    void unsubscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener) override;
    void subscribeStatus(IK4VTableListener *listener) override;
    void unsubscribeStatus(IK4VTableListener *listener) override;
    K4VTableStatus getStatus() override;
    void forEachRow(IK4VEachRowListener *listener) override;
    bool isCellChanged(int row, int column) override;

    bool getNextGenericRow(IK4VTableIterator &iterator, IK4VRow *&row) override;
    bool getNextGenericRowByColumnValue(const char *columnId, const void *value, IK4VTableIterator &iterator,
                                        IK4VRow *&row) override;
    bool getNextGenericRowByMultiColumnValues(int count, const char **columnIds, K4VRelationalOperators *operators,
                                              const void **values, K4VLogicOperators logic,
                                              IK4VTableIterator &iterator, IK4VRow *&row) override;
    bool getNextGenericRowByColumnValues(const char *columnId, K4VRelationalOperators op, int count,
                                         const void **values, IK4VTableIterator &iterator, IK4VRow *&row) override;
    bool getNextGenericRowByCondition(const char *columnId, K4VRelationalOperators op, const void **values,
                                      IK4VTableIterator &iterator, IK4VRow *&row) override;

    IK4VUpdateEventQueue *getUpdateEventQueue(K4VTableUpdateType type, bool serverOnly) override;
    void releaseUpdateEventQueue(IK4VUpdateEventQueue *queue) override;
    IK4VAllEventQueue *getAllEventQueue(bool serverOnly) override;
    void releaseAllEventQueue(IK4VAllEventQueue *queue) override;

    K4VTableEventsFilter getTableEventsFilter() override;
    void setTableEventsFilter(K4VTableEventsFilter filter) override;

    // --- the server's side (the session's dispatcher) --------------------------------
    /// Stores the status and tells the status listeners.
    void setStatus(K4VTableStatus status);
    /// Replaces every row, telling nobody (a load).
    void load(const std::vector<trading::RowPtr> &rows);
    /// Applies one change of the book to the rows, puts it into the table's
    /// queues and tells the listeners of its update type; returns the update
    /// told. A change that the rows already reflect (an insert of a row the load
    /// found, a delete of a row not there) replaces silently or does nothing, and
    /// gives Unknown.
    K4VTableUpdateType apply(const trading::Change &change);
    /// The begin or end of a batch that changes this table, for its all-event
    /// queues.
    void putStatus(K4VUpdatesProcessStatus status) { mQueues.putStatus(status); }
    /// Gives back every listener (the session is gone).
    void clearListeners();

    /// Subscriptions of the update type (Unknown: of the status), for the tests.
    int subscribers(K4VTableUpdateType type);

private:
    ~Table() override;
    typedef std::pair<std::string, trading::RowPtr> Entry;
    /// The row at `row`, held; null outside the table.
    trading::RowPtr at(int row);
    ListenerList<IK4VTableListener> *updateListeners(K4VTableUpdateType type);
    /// The next row from the cursor's position on that `test` accepts: handed
    /// out with a reference and the cursor moved past it; else the cursor is
    /// left past the end and false returned. Counts one search.
    template <class Test>
    bool next(IK4VTableIterator &iterator, IK4VRow *&row, Test test);

    const K4VTable mType;
    std::mutex mMutex; // guards the fields below
    std::vector<Entry> mRows;
    K4VTableStatus mStatus = K4VTableStatus::Initial;
    K4VTableEventsFilter mFilter = K4VTableEventsFilter::AllEvents;

    ListenerList<IK4VTableListener> mStatusListeners;
    ListenerList<IK4VTableListener> mUpdateListeners[3]; // Insert, Update, Delete
    QueueSet mQueues;
};

/// The table manager of a session: the seven tables, the updates-process
/// listeners, the update lock.
class TableManager final : public RefCounted<IK4VTableManager>
{
public:
    /// `dispatcher` delivers the updates held back by lockUpdates.
    explicit TableManager(std::weak_ptr<Dispatcher> dispatcher);

    IK4VTable *getTable(K4VTable table) override;
    K4VTableManagerStatus getStatus() override;
    void lockUpdates() override;
    void unlockUpdates() override;
    void subscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *listener) override;
    void unsubscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *listener) override;
    IK4VAllEventQueue *getTablesUpdateEventQueue(bool serverOnly) override;
    void releaseTablesUpdateEventQueue(IK4VAllEventQueue *queue) override;

    // --- the server's side (the session's dispatcher) --------------------------------
    /// The status before the listeners of the manager are told.
    void setStatus(K4VTableManagerStatus status);
    /// Loads every table from `book`, each Refreshing then Refreshed (Failed for
    /// the tables in `failing`); the status the load ends in.
    K4VTableManagerStatus load(Book &book, const std::set<K4VTable> &failing);
    /// A batch of changes of the book: told between BeginTablesUpdate and
    /// EndTablesUpdate, or held back while the updates are locked. Ignored before
    /// the first load ended.
    void apply(const trading::Changes &changes);
    /// Gives back every listener of the manager and its tables.
    void clearListeners();

    /// The table, without a reference; null for a value outside the seven.
    Table *table(K4VTable table);

private:
    ~TableManager() override;
    /// Tells one batch (the dispatcher).
    void tell(const trading::Changes &changes);
    /// Tells the batches held back, in order, once the updates are unlocked.
    void flush();

    const std::weak_ptr<Dispatcher> mDispatcher;
    Table *mTables[7]; // one reference each

    std::mutex mMutex; // guards the fields below
    K4VTableManagerStatus mStatus = K4VTableManagerStatus::TablesLoading;
    bool mLoaded = false;
    int mLocks = 0;
    std::vector<trading::Changes> mHeld;

    ListenerList<IK4VUpdatesProcessStatusListener> mProcessListeners;
    QueueSet mQueues; // the tables-update queues
};

} // namespace tables
} // namespace standin
