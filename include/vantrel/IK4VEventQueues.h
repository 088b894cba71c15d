#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VRow;

/// One event of an all-event queue: a row added, changed or deleted (its row and
/// update type), or the begin or end of a batch of updates (no row, the
/// process status).
class IK4VAllEventQueueItem : public IAddRef
{
public:
    /// One reference for the caller; null for the begin and end of a batch.
    virtual IK4VRow *getRow() = 0;
    virtual K4VTableUpdateType getEventType() = 0;
    virtual K4VUpdatesProcessStatus getProcessStatus() = 0;
};

/// Told of each item put into an all-event queue, on a thread of the library;
/// the item is borrowed.
class IK4VAllEventQueueListener : public IAddRef
{
public:
    virtual void onPutInQueue(IK4VAllEventQueueItem *item) = 0;
};

/// Told of each row put into an update-event queue, on a thread of the library;
/// the row is borrowed.
class IK4VUpdateEventQueueListener : public IAddRef
{
public:
    virtual void onPutInQueue(IK4VRow *row) = 0;
};

/// The events of a table (or of every table of a table manager), queued for the
/// caller to take on a thread of its own. Not reference counted: a queue is
/// handed back to the object it came from through that object's release
/// operation. The get operations hand over one reference to what they return
/// (null possible); none of them holds a lock that the filling thread needs.
class IK4VAllEventQueue
{
public:
    virtual bool isEmpty() = 0;
    virtual void deleteAllEvents() = 0;
    /// Never waits: false when the queue is empty.
    virtual bool tryGet(IK4VAllEventQueueItem *&item) = 0;
    /// Waits until an item is there, or until the queue is handed back (null).
    virtual void waitGet(IK4VAllEventQueueItem *&item) = 0;
    /// The number of items queued now.
    virtual int getSize() = 0;
    /// Waits at most `milliseconds`: false when none came.
    virtual bool timedWaitGet(IK4VAllEventQueueItem *&item, unsigned int milliseconds) = 0;
    /// Listeners are passed without a reference (the queue takes its own).
    virtual void subscribeOnPutInQueue(IK4VAllEventQueueListener *listener) = 0;
    virtual void unsubscribeOnPutInQueue(IK4VAllEventQueueListener *listener) = 0;
    /// The table whose events it holds; Unknown for every table's.
    virtual K4VTable getBelongTableType() = 0;
    /// Unknown: events of every update type.
    virtual K4VTableUpdateType getEventsType() = 0;

protected:
    /// Destroyed only by the object it came from.
    virtual ~IK4VAllEventQueue() {}
};

/// The rows of one update type of one table, queued as IK4VAllEventQueue queues
/// its items.
class IK4VUpdateEventQueue
{
public:
    virtual bool isEmpty() = 0;
    virtual void deleteAllEvents() = 0;
    virtual bool tryGet(IK4VRow *&row) = 0;
    virtual void waitGet(IK4VRow *&row) = 0;
    virtual int getSize() = 0;
    virtual bool timedWaitGet(IK4VRow *&row, unsigned int milliseconds) = 0;
    virtual void subscribeOnPutInQueue(IK4VUpdateEventQueueListener *listener) = 0;
    virtual void unsubscribeOnPutInQueue(IK4VUpdateEventQueueListener *listener) = 0;
    virtual K4VTable getBelongTableType() = 0;
    virtual K4VTableUpdateType getEventsType() = 0;

protected:
    virtual ~IK4VUpdateEventQueue() {}
};
