/*
 * Holds the seven live tables of a table manager and keeps them in step with the book. A load
 * swaps in each table's rows from the book, keyed by each row's key, and marks the table Refreshed
 * or Failed. Later change batches pass through TableManager::apply, are held while updates are
 * locked, and are told inside a Begin/End bracket on the manager's queues, each touched table and
 * the process-status listeners. Each Table guards its rows, status and filter with its own mutex
 * and calls its listeners after letting it go. Searches walk the rows from the iterator's position
 * and hand back rows with one added reference.
 */
#include "Tables.h"

#include "../rows/Row.h"
#include "../rows/Rows.h"
#include "../session/Dispatcher.h"
#include "Search.h"

#include <climits>
#include <set>

namespace standin {
namespace tables {

using calllog::num;
using calllog::ptr;
using calllog::record;

namespace {

// table() finds a table at the index equal to its enum value, so each entry must sit at the
// position of its own value.
constexpr K4VTable kTables[7] = {K4VTable::Offers,       K4VTable::Accounts, K4VTable::Orders,
                                 K4VTable::Trades,       K4VTable::ClosedTrades, K4VTable::Messages,
                                 K4VTable::Summary};

// A negative value casts to a large unsigned one, so it fails the same test.
bool isTable(K4VTable table) { return static_cast<unsigned>(table) < 7u; }

} // namespace

// --- Table -------------------------------------------------------------------------------

Table::Table(K4VTable type) : RefCounted("table"), mType(type) {}

Table::~Table() {}

trading::RowPtr Table::at(int row)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Null for an index outside 0..size-1; the row pointer is copied while the lock is held.
    if (row < 0 || static_cast<size_t>(row) >= mRows.size())
        return nullptr;
    return mRows[static_cast<size_t>(row)].second;
}

int Table::size()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mRows.size());
}

// A new collection on each call, built from the table's type.
IK4VTableColumnCollection *Table::getColumns() { return rows::createColumns(mType, true); }

const void *Table::getCell(int row, int column)
{
    trading::RowPtr r = at(row);
    return r ? r->getCell(column) : nullptr;
}

bool Table::isCellValid(int row, int column)
{
    trading::RowPtr r = at(row);
    const rows::RowCore *core = rows::RowCore::of(r.get());
    return core && core->cellValid(column);
}

IK4VRow *Table::getGenericRow(int row)
{
    trading::RowPtr r = at(row);
    if (!r)
        return nullptr;
    // The caller gets one added reference to the row.
    r->addRef();
    return r.get();
}

ListenerList<IK4VTableListener> *Table::updateListeners(K4VTableUpdateType type)
{
    const int index = static_cast<int>(type);
    // Only types with values 0..2 have a listener list; any other type gets null, so subscribing
    // it does nothing and getUpdateEventQueue returns null.
    return index >= 0 && index < 3 ? &mUpdateListeners[index] : nullptr;
}

void Table::subscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener)
{
    record("IK4VTable::subscribeUpdate", {num(static_cast<int>(type)), ptr(listener, "listener")});
    if (auto *listeners = updateListeners(type))
        listeners->subscribe(listener);
}

void Table::unsubscribeUpdate(K4VTableUpdateType type, IK4VTableListener *listener)
{
    record("IK4VTable::unsubscribeUpdate", {num(static_cast<int>(type)), ptr(listener, "listener")});
    if (auto *listeners = updateListeners(type))
        listeners->unsubscribe(listener);
}

void Table::subscribeStatus(IK4VTableListener *listener)
{
    record("IK4VTable::subscribeStatus", {ptr(listener, "listener")});
    mStatusListeners.subscribe(listener);
}

void Table::unsubscribeStatus(IK4VTableListener *listener)
{
    record("IK4VTable::unsubscribeStatus", {ptr(listener, "listener")});
    mStatusListeners.unsubscribe(listener);
}

K4VTableStatus Table::getStatus()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

void Table::forEachRow(IK4VEachRowListener *listener)
{
    if (!listener)
        return;
    std::vector<Entry> rows;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Walks a copy, so the listener runs without the table's mutex and may call back into the
        // table; rows changed meanwhile are not seen.
        rows = mRows;
    }
    for (const Entry &entry : rows)
        listener->onEachRow(entry.first.c_str(), entry.second.get());
}

bool Table::isCellChanged(int row, int column)
{
    trading::RowPtr r = at(row);
    return r && r->isCellChanged(column);
}

template <class Test>
bool Table::next(IK4VTableIterator &iterator, IK4VRow *&row, Test test)
{
    // Counts every search call, whether it matches or not.
    ++searchCount();
    row = nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    // Resumes where the last match left off, and a negative position starts at row 0. E.g. a match
    // at row 2 sets the position to 3, so the next call tests from row 3.
    const int from = iterator.position1 < 0 ? 0 : iterator.position1;
    for (size_t i = static_cast<size_t>(from); i < mRows.size(); ++i)
    {
        IK4VRow *candidate = mRows[i].second.get();
        if (test(candidate))
        {
            candidate->addRef();
            row = candidate;
            iterator.position1 = static_cast<std::int32_t>(i + 1);
            return true;
        }
    }
    // Past the end for good: a repeated search from here finds nothing either.
    iterator.position1 = INT32_MAX;
    return false;
}

bool Table::getNextGenericRow(IK4VTableIterator &iterator, IK4VRow *&row)
{
    return next(iterator, row, [](IK4VRow *) { return true; });
}

bool Table::getNextGenericRowByColumnValue(const char *columnId, const void *value, IK4VTableIterator &iterator,
                                           IK4VRow *&row)
{
    return next(iterator, row, [&](IK4VRow *candidate) {
        return cellSatisfies(candidate, columnId, K4VRelationalOperators::EqualTo, value);
    });
}

bool Table::getNextGenericRowByMultiColumnValues(int count, const char **columnIds, K4VRelationalOperators *operators,
                                                 const void **values, K4VLogicOperators logic,
                                                 IK4VTableIterator &iterator, IK4VRow *&row)
{
    return next(iterator, row, [&](IK4VRow *candidate) {
        if (count <= 0 || !columnIds || !operators || !values)
            return false; // no condition: nothing matches
        // Or stops at the first condition met, and any other logic needs all of them. E.g. Or over
        // [false, true] matches at the second condition, while And over [true, false] fails there.
        // No upper bound is passed, so a Between condition is never met here.
        for (int i = 0; i < count; ++i)
        {
            const bool met = cellSatisfies(candidate, columnIds[i], operators[i], values[i]);
            if (logic == K4VLogicOperators::Or && met)
                return true;
            if (logic != K4VLogicOperators::Or && !met)
                return false;
        }
        return logic != K4VLogicOperators::Or;
    });
}

bool Table::getNextGenericRowByColumnValues(const char *columnId, K4VRelationalOperators op, int count,
                                            const void **values, IK4VTableIterator &iterator, IK4VRow *&row)
{
    return next(iterator, row, [&](IK4VRow *candidate) {
        if (!values)
            return false;
        // Between takes values[0] to values[1] as a closed range and needs a count of at least 2.
        // Any other operator matches when any of the count values satisfies it, so a count of 0 or
        // less matches nothing.
        if (op == K4VRelationalOperators::Between)
            return count >= 2 && cellSatisfies(candidate, columnId, op, values[0], values[1]);
        for (int i = 0; i < count; ++i)
            if (cellSatisfies(candidate, columnId, op, values[i]))
                return true;
        return false;
    });
}

bool Table::getNextGenericRowByCondition(const char *columnId, K4VRelationalOperators op, const void **values,
                                         IK4VTableIterator &iterator, IK4VRow *&row)
{
    return next(iterator, row, [&](IK4VRow *candidate) {
        // values[0] and values[1] are both read for every operator, so values must hold two
        // entries; the second only counts for Between.
        return values && cellSatisfies(candidate, columnId, op, values[0], values[1]);
    });
}

IK4VUpdateEventQueue *Table::getUpdateEventQueue(K4VTableUpdateType type, bool serverOnly)
{
    record("IK4VTable::getUpdateEventQueue", {num(static_cast<int>(type)), num(serverOnly)});
    // A fault hit through faults::hit, or a type without a listener list, gives no queue.
    if (faults::hit("IK4VTable::getUpdateEventQueue") || !updateListeners(type))
        return nullptr;
    return mQueues.newUpdateQueue(mType, type);
}

void Table::releaseUpdateEventQueue(IK4VUpdateEventQueue *queue)
{
    record("IK4VTable::releaseUpdateEventQueue", {ptr(queue, "queue")});
    mQueues.release(queue);
}

IK4VAllEventQueue *Table::getAllEventQueue(bool serverOnly)
{
    record("IK4VTable::getAllEventQueue", {num(serverOnly)});
    if (faults::hit("IK4VTable::getAllEventQueue"))
        return nullptr;
    return mQueues.newAllQueue(mType);
}

void Table::releaseAllEventQueue(IK4VAllEventQueue *queue)
{
    record("IK4VTable::releaseAllEventQueue", {ptr(queue, "queue")});
    mQueues.release(queue);
}

K4VTableEventsFilter Table::getTableEventsFilter()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFilter;
}

void Table::setTableEventsFilter(K4VTableEventsFilter filter)
{
    record("IK4VTable::setTableEventsFilter", {num(static_cast<int>(filter))});
    std::lock_guard<std::mutex> lock(mMutex);
    mFilter = filter;
}

void Table::setStatus(K4VTableStatus status)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = status;
    }
    // Listeners are told after the lock is let go, so they can call getStatus.
    mStatusListeners.dispatch([status](IK4VTableListener *l) { l->onStatusChanged(status); });
}

void Table::load(const std::vector<trading::RowPtr> &rows)
{
    // Keys are built before taking the lock, and the swap replaces all rows at once. The old rows
    // are freed with entries, after the lock is released.
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const trading::RowPtr &row : rows)
        entries.emplace_back(rows::RowCore::keyOf(row.get()), row);
    std::lock_guard<std::mutex> lock(mMutex);
    mRows.swap(entries);
}

K4VTableUpdateType Table::apply(const trading::Change &change)
{
    if (!change.row)
        return K4VTableUpdateType::Unknown;
    const std::string key = rows::RowCore::keyOf(change.row.get());
    K4VTableUpdateType told = change.type;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Unless the table is Refreshed, changes are dropped; e.g. a table marked Failed by its
        // load never follows the book.
        if (mStatus != K4VTableStatus::Refreshed)
            return K4VTableUpdateType::Unknown;
        // Linear search by key: rows keep their load order, and inserts go to the end.
        auto found = mRows.begin();
        while (found != mRows.end() && found->first != key)
            ++found;
        switch (change.type)
        {
        case K4VTableUpdateType::Insert:
        case K4VTableUpdateType::Update:
            // An Insert of a key already held replaces the row but is reported as Unknown, so no
            // added event follows; an Update of a held key replaces it.
            if (found != mRows.end())
            {
                if (change.type == K4VTableUpdateType::Insert)
                    told = K4VTableUpdateType::Unknown; // the load already had it
                found->second = change.row;
            }
            else if (change.type == K4VTableUpdateType::Insert)
                mRows.emplace_back(key, change.row);
            else
                return K4VTableUpdateType::Unknown; // a row the table does not hold
            break;
        case K4VTableUpdateType::Delete:
            // Deleting an absent key is ignored.
            if (found == mRows.end())
                return K4VTableUpdateType::Unknown;
            mRows.erase(found);
            break;
        default:
            return K4VTableUpdateType::Unknown;
        }
    }
    // Listeners and the table's queues are reached outside the mutex; a type with no listener list
    // skips the queues as well.
    ListenerList<IK4VTableListener> *listeners = updateListeners(told);
    if (!listeners)
        return told;
    mQueues.putRow(told, change.row);
    IK4VRow *row = change.row.get();
    switch (told)
    {
    case K4VTableUpdateType::Insert:
        listeners->dispatch([&](IK4VTableListener *l) { l->onAdded(key.c_str(), row); });
        break;
    case K4VTableUpdateType::Update:
        listeners->dispatch([&](IK4VTableListener *l) { l->onChanged(key.c_str(), row); });
        break;
    default:
        listeners->dispatch([&](IK4VTableListener *l) { l->onDeleted(key.c_str(), row); });
        break;
    }
    return told;
}

void Table::clearListeners()
{
    mStatusListeners.clear();
    for (auto &listeners : mUpdateListeners)
        listeners.clear();
}

int Table::subscribers(K4VTableUpdateType type)
{
    // Unknown stands for the status listeners here.
    if (type == K4VTableUpdateType::Unknown)
        return mStatusListeners.count();
    auto *listeners = updateListeners(type);
    return listeners ? listeners->count() : 0;
}

// --- TableManager --------------------------------------------------------------------------

TableManager::TableManager(std::weak_ptr<Dispatcher> dispatcher)
    : RefCounted("table_manager"), mDispatcher(std::move(dispatcher))
{
    // Each table starts with one reference, given back in the destructor.
    for (int i = 0; i < 7; ++i)
        mTables[i] = new Table(kTables[i]);
}

TableManager::~TableManager()
{
    for (Table *table : mTables)
        table->release();
}

Table *TableManager::table(K4VTable table) { return isTable(table) ? mTables[static_cast<int>(table)] : nullptr; }

IK4VTable *TableManager::getTable(K4VTable type)
{
    record("IK4VTableManager::getTable", {num(static_cast<int>(type))});
    if (faults::hit("IK4VTableManager::getTable"))
        return nullptr;
    Table *found = table(type);
    // The caller gets one added reference.
    if (found)
        found->addRef();
    return found;
}

K4VTableManagerStatus TableManager::getStatus()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

void TableManager::lockUpdates()
{
    record("IK4VTableManager::lockUpdates");
    std::lock_guard<std::mutex> lock(mMutex);
    // Locks nest: updates stay held until as many unlocks have followed.
    ++mLocks;
}

void TableManager::unlockUpdates()
{
    record("IK4VTableManager::unlockUpdates");
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // An unlock without a matching lock is ignored.
        if (mLocks == 0)
            return;
        // Only the unlock that brings the count to zero while batches are held schedules a flush.
        if (--mLocks != 0 || mHeld.empty())
            return;
    }
    if (std::shared_ptr<Dispatcher> dispatcher = mDispatcher.lock())
    {
        // The flush runs later on the dispatcher, not on the unlocking thread, with the task
        // carrying the holder from retain.
        std::shared_ptr<TableManager> self = retain(this);
        dispatcher->post([self]() { self->flush(); });
    }
}

void TableManager::subscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *listener)
{
    record("IK4VTableManager::subscribeUpdatesProcessStatus", {ptr(listener, "listener")});
    mProcessListeners.subscribe(listener);
}

void TableManager::unsubscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *listener)
{
    record("IK4VTableManager::unsubscribeUpdatesProcessStatus", {ptr(listener, "listener")});
    mProcessListeners.unsubscribe(listener);
}

IK4VAllEventQueue *TableManager::getTablesUpdateEventQueue(bool serverOnly)
{
    record("IK4VTableManager::getTablesUpdateEventQueue", {num(serverOnly)});
    if (faults::hit("IK4VTableManager::getTablesUpdateEventQueue"))
        return nullptr;
    return mQueues.newAllQueue(K4VTable::Unknown);
}

void TableManager::releaseTablesUpdateEventQueue(IK4VAllEventQueue *queue)
{
    record("IK4VTableManager::releaseTablesUpdateEventQueue", {ptr(queue, "queue")});
    mQueues.release(queue);
}

void TableManager::setStatus(K4VTableManagerStatus status)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mStatus = status;
}

K4VTableManagerStatus TableManager::load(Book &book, const std::set<K4VTable> &failing)
{
    bool failed = false;
    for (Table *table : mTables)
    {
        // Every table passes through Refreshing, and each tells its own status listeners.
        table->setStatus(K4VTableStatus::Refreshing);
        if (failing.count(table->getType()))
        {
            // A table marked to fail is emptied and set Failed, and then drops changes; the other
            // tables still load.
            table->load({});
            table->setStatus(K4VTableStatus::Failed);
            failed = true;
            continue;
        }
        table->load(trading::tableRows(book, table->getType(), true));
        table->setStatus(K4VTableStatus::Refreshed);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Set even when a table failed, so batches flow from now on to the tables that did load.
    mLoaded = true;
    return failed ? K4VTableManagerStatus::TablesLoadFailed : K4VTableManagerStatus::TablesLoaded;
}

void TableManager::apply(const trading::Changes &changes)
{
    if (changes.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Batches that arrive before the first load are dropped, not held.
        if (!mLoaded)
            return;
        // Behind batches held back, a batch waits its turn even once unlocked.
        if (mLocks > 0 || !mHeld.empty())
        {
            // E.g. lock, batch A is held, unlock posts a flush; a batch B arriving before the
            // flush runs finds A held and queues behind it, keeping order.
            mHeld.push_back(changes);
            return;
        }
    }
    tell(changes);
}

void TableManager::flush()
{
    for (;;)
    {
        trading::Changes next;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Stops once the queue is empty or updates were locked again between batches; the next
            // unlock that reaches zero posts another flush.
            if (mLocks > 0 || mHeld.empty())
                return;
            // Each batch is taken out under the lock and told without it, so apply and unlock can
            // run meanwhile.
            next = std::move(mHeld.front());
            mHeld.erase(mHeld.begin());
        }
        tell(next);
    }
}

void TableManager::tell(const trading::Changes &changes)
{
    // A set, so each touched table gets the bracket once, however many of its rows change.
    std::set<Table *> touched;
    for (const trading::Change &change : changes)
        if (Table *target = table(change.table))
            touched.insert(target);
    // Begin and End are sent even when every change in the batch ends up dropped.
    auto bracket = [&](K4VUpdatesProcessStatus status) {
        mQueues.putStatus(status);
        for (Table *target : touched)
            target->putStatus(status);
        mProcessListeners.dispatch(
            [status](IK4VUpdatesProcessStatusListener *l) { l->onUpdatesProcessStatusChanged(status); });
    };
    bracket(K4VUpdatesProcessStatus::BeginTablesUpdate);
    for (const trading::Change &change : changes)
        if (Table *target = table(change.table))
        {
            const K4VTableUpdateType told = target->apply(change);
            // Only changes the table acted on also reach the manager's queues; an Insert of a row
            // already held does not.
            if (told != K4VTableUpdateType::Unknown)
                mQueues.putRow(told, change.row);
        }
    bracket(K4VUpdatesProcessStatus::EndTablesUpdate);
}

void TableManager::clearListeners()
{
    mProcessListeners.clear();
    for (Table *table : mTables)
        table->clearListeners();
}

} // namespace tables
} // namespace standin
