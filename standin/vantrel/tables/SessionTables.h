#pragma once

// A session's side of the live tables: whether it uses a table manager, the
// listener of the manager's status, and the manager itself, loaded once the
// session is connected and fed the book's change batches.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <vantrel/IK4VTableManager.h>

#include "../session/ListenerList.h"
#include "../trading/Market.h"

namespace standin {

class SessionCore;

namespace tables {

class TableManager;

class SessionTables
{
public:
    explicit SessionTables(const std::weak_ptr<SessionCore> &core);
    ~SessionTables();
    SessionTables(const SessionTables &) = delete;
    SessionTables &operator=(const SessionTables &) = delete;

    /// Yes: the session gets a table manager (kept across logins), loaded on the
    /// dispatcher now when the session is connected, else at its next login; the
    /// listener (kept, the one given last) is told its statuses. No: the session
    /// drops its manager. Any thread.
    void use(K4VTableManagerMode mode, IK4VTableManagerListener *listener);
    /// The manager with one reference, or null when the session has none.
    IK4VTableManager *manager();
    /// The manager for one of the user's accounts (the user has one account, so
    /// it is the session's manager); null for any other account.
    IK4VTableManager *managerOf(const char *accountId);

    /// The session connected: its manager loads. On the dispatcher.
    void connected();
    /// A batch of changes of the user's book. On the dispatcher.
    void apply(const trading::Changes &changes);
    /// The next load of `table` fails (a test control).
    void failNextLoad(K4VTable table);
    /// The session object is gone: gives back the listeners and the manager.
    void shutdown();

private:
    /// Loads the manager from the session's book and tells the statuses. On the
    /// dispatcher.
    void load(TableManager *manager);
    void tell(K4VTableManagerStatus status, IK4VTableManager *manager);
    /// The manager held, or null.
    std::shared_ptr<TableManager> held();

    std::weak_ptr<SessionCore> mCore;
    ListenerList<IK4VTableManagerListener> mListener; // the last one given, at most one

    std::mutex mMutex; // guards the fields below
    K4VTableManagerMode mMode = K4VTableManagerMode::No;
    TableManager *mManager = nullptr; // one reference
    std::set<K4VTable> mFailing;
};

} // namespace tables
} // namespace standin
