#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/IK4VTable.h>
#include <vantrel/K4V2Enums.h>

class IK4VAllEventQueue;
class IK4VTableManager;

/// Told of the table manager's status: loading, loaded, load failed. Called on a
/// thread of the library; the manager is borrowed.
class IK4VTableManagerListener : public IAddRef
{
public:
    virtual void onStatusChanged(K4VTableManagerStatus status, IK4VTableManager *manager) = 0;
};

/// Told where each batch of table updates begins and ends: the row events of
/// one batch come between BeginTablesUpdate and EndTablesUpdate. Called on a
/// thread of the library.
class IK4VUpdatesProcessStatusListener : public IAddRef
{
public:
    virtual void onUpdatesProcessStatusChanged(K4VUpdatesProcessStatus status) = 0;
    virtual void onInstrumentsUpdatesProcessStatusChanged(K4VUpdatesProcessStatus status) = 0;
};

/// The trading tables of a session, loaded after the login and kept current by
/// the server's updates.
class IK4VTableManager : public IAddRef
{
public:
    /// One reference for the caller; null for a value that is not a trading table.
    virtual IK4VTable *getTable(K4VTable table) = 0;
    virtual K4VTableManagerStatus getStatus() = 0;
    /// While locked (the locks count), the tables keep their rows and no row
    /// event is delivered; the updates held back are applied and told after the
    /// last unlockUpdates, none lost. Neither call waits.
    virtual void lockUpdates() = 0;
    virtual void unlockUpdates() = 0;
    virtual void subscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *listener) = 0;
    virtual void unsubscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *listener) = 0;
    /// The queue of every table's events; handed back through
    /// releaseTablesUpdateEventQueue; null when the manager has none.
    virtual IK4VAllEventQueue *getTablesUpdateEventQueue(bool serverOnly) = 0;
    virtual void releaseTablesUpdateEventQueue(IK4VAllEventQueue *queue) = 0;
};
