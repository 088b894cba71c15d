/*
 * Ties one session to at most one table manager. use() creates or drops the manager under the
 * mutex, and a new manager is loaded either right away on the dispatcher, when the session already
 * has a book, or by connected() at login. load() first checks that the manager is still the
 * current one. It then takes the set of tables marked to fail and reports TablesLoading, followed
 * by the manager's own result, to the single listener. A dropped manager is cleared and released
 * only after the mutex is let go.
 */
#include "SessionTables.h"

#include <algorithm>

#include "../session/Session.h"
#include "../trading/SessionTrading.h"
#include "Tables.h"

namespace standin {
namespace tables {

SessionTables::SessionTables(const std::weak_ptr<SessionCore> &core) : mCore(core) {}

SessionTables::~SessionTables() { shutdown(); }

std::shared_ptr<TableManager> SessionTables::held()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Read under the lock, so the caller can go on using the manager outside it while use() or
    // shutdown() detaches it.
    return mManager ? retain(mManager) : nullptr;
}

void SessionTables::use(K4VTableManagerMode mode, IK4VTableManagerListener *listener)
{
    std::shared_ptr<SessionCore> core = mCore.lock();
    // With the session gone the call does nothing, and the new listener is not stored.
    if (!core)
        return;
    // The listener given last is the one told.
    mListener.clear();
    mListener.subscribe(listener);

    TableManager *dropped = nullptr;
    std::shared_ptr<TableManager> fresh;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mMode = mode;
        if (mode != K4VTableManagerMode::Yes)
        {
            // Any mode other than Yes detaches the manager; it is cleared and released below,
            // outside the lock.
            dropped = mManager;
            mManager = nullptr;
        }
        else if (!mManager)
        {
            // Created only when none exists: a repeated Yes keeps the manager already loaded and
            // posts no load.
            mManager = new TableManager(core->dispatcher().shared_from_this());
            fresh = retain(mManager);
        }
    }
    if (dropped)
    {
        dropped->clearListeners();
        dropped->release();
    }
    // A session already connected loads its new manager now; any other loads at
    // its next login.
    if (fresh && core->book())
        core->dispatcher().post([this, core, fresh]() { load(fresh.get()); });
}

IK4VTableManager *SessionTables::manager()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mManager)
        mManager->addRef();
    // The caller gets the added reference.
    return mManager;
}

IK4VTableManager *SessionTables::managerOf(const char *accountId)
{
    std::shared_ptr<SessionCore> core = mCore.lock();
    if (!core || !accountId)
        return nullptr;
    const UserInfo *user = core->settings().findUser(core->userName());
    // Only an account listed for the session's user yields the manager; an unknown user or account
    // gives null.
    if (!user || std::find(user->accounts.begin(), user->accounts.end(), accountId) == user->accounts.end())
        return nullptr;
    return manager();
}

void SessionTables::connected()
{
    if (std::shared_ptr<TableManager> manager = held())
        load(manager.get());
}

void SessionTables::load(TableManager *manager)
{
    std::shared_ptr<SessionCore> core = mCore.lock();
    std::shared_ptr<Book> book = core ? core->book() : nullptr;
    if (!book)
        return;
    std::set<K4VTable> failing;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (manager != mManager)
            return; // dropped before its turn came
        // Swapping empties mFailing, so a table marked by failNextLoad fails only this load.
        failing.swap(mFailing);
    }
    manager->setStatus(K4VTableManagerStatus::TablesLoading);
    tell(K4VTableManagerStatus::TablesLoading, manager);
    // The load shows the book at the server clock, as the sessions' tables do.
    trading::publish(book, [&]() { return trading::catchUp(*book); });
    const K4VTableManagerStatus status = manager->load(*book, failing);
    manager->setStatus(status);
    tell(status, manager);
}

void SessionTables::tell(K4VTableManagerStatus status, IK4VTableManager *manager)
{
    mListener.dispatch([&](IK4VTableManagerListener *l) { l->onStatusChanged(status, manager); });
}

void SessionTables::apply(const trading::Changes &changes)
{
    if (std::shared_ptr<TableManager> manager = held())
        manager->apply(changes);
}

void SessionTables::failNextLoad(K4VTable table)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Taken by the next load() that gets past its checks.
    mFailing.insert(table);
}

void SessionTables::shutdown()
{
    mListener.clear();
    TableManager *dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Detached under the lock, then cleared and released outside it, as in use().
        dropped = mManager;
        mManager = nullptr;
    }
    if (dropped)
    {
        dropped->clearListeners();
        dropped->release();
    }
}

} // namespace tables
} // namespace standin
