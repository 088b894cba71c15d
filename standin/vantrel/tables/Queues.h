#pragma once

// The event queues of the live tables: an update-event queue per table and
// update type, an all-event queue per table and the table manager's queue of
// every table's events. They are filled on the session's dispatcher by the same
// row events the table listeners get (the all-event queues also with the begin
// and end of each batch), and drained by the caller on a thread of its own.
//
// A queue is owned by the object that gave it out (QueueSet) and goes when it
// is handed back: any thread still waiting in it wakes up with nothing and
// leaves before it is destroyed.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <vantrel/IK4VEventQueues.h>
#include <vantrel/IK4VRow.h>

#include "../server/RefCounted.h"
#include "../session/ListenerList.h"
#include "../trading/Market.h"

namespace standin {
namespace tables {

/// An item of an all-event queue.
class QueueItem final : public RefCounted<IK4VAllEventQueueItem>
{
public:
    /// A row event.
    QueueItem(K4VTableUpdateType type, trading::RowPtr row);
    /// The begin or end of a batch.
    explicit QueueItem(K4VUpdatesProcessStatus status);

    IK4VRow *getRow() override;
    K4VTableUpdateType getEventType() override { return mType; }
    K4VUpdatesProcessStatus getProcessStatus() override { return mStatus; }

private:
    ~QueueItem() override {}
    const K4VTableUpdateType mType;
    const K4VUpdatesProcessStatus mStatus;
    const trading::RowPtr mRow;
};

/// What a queue of either kind holds and does: Element is IK4VRow or
/// IK4VAllEventQueueItem (each queued with one reference), Listener the queue's
/// listener interface.
template <class Element, class Listener>
class QueueCore
{
public:
    QueueCore(K4VTable table, K4VTableUpdateType events);
    ~QueueCore();

    bool isEmpty();
    void deleteAllEvents();
    bool tryGet(Element *&element);
    void waitGet(Element *&element);
    int getSize();
    bool timedWaitGet(Element *&element, unsigned int milliseconds);
    void subscribe(Listener *listener) { mListeners.subscribe(listener); }
    void unsubscribe(Listener *listener) { mListeners.unsubscribe(listener); }
    K4VTable table() const { return mTable; }
    K4VTableUpdateType events() const { return mEvents; }

    /// Queues the element (taking a reference) and tells the listeners.
    void put(Element *element);
    /// Wakes the waiters with nothing and waits until they have left.
    void close();
    /// The threads waiting in waitGet or timedWaitGet now (for the tests).
    int waiters()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mWaiters;
    }

private:
    /// Takes the first element, if any, under mMutex.
    bool takeLocked(Element *&element);

    const K4VTable mTable;
    const K4VTableUpdateType mEvents;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Element *> mElements; // one reference each
    bool mClosed = false;
    int mWaiters = 0;
    ListenerList<Listener> mListeners;
};

class UpdateEventQueue final : public IK4VUpdateEventQueue
{
public:
    UpdateEventQueue(K4VTable table, K4VTableUpdateType events);
    ~UpdateEventQueue() override;

    bool isEmpty() override { return mCore.isEmpty(); }
    void deleteAllEvents() override { mCore.deleteAllEvents(); }
    bool tryGet(IK4VRow *&row) override { return mCore.tryGet(row); }
    void waitGet(IK4VRow *&row) override { mCore.waitGet(row); }
    int getSize() override { return mCore.getSize(); }
    bool timedWaitGet(IK4VRow *&row, unsigned int milliseconds) override
    {
        return mCore.timedWaitGet(row, milliseconds);
    }
    void subscribeOnPutInQueue(IK4VUpdateEventQueueListener *listener) override { mCore.subscribe(listener); }
    void unsubscribeOnPutInQueue(IK4VUpdateEventQueueListener *listener) override { mCore.unsubscribe(listener); }
    K4VTable getBelongTableType() override { return mCore.table(); }
    K4VTableUpdateType getEventsType() override { return mCore.events(); }

    QueueCore<IK4VRow, IK4VUpdateEventQueueListener> &core() { return mCore; }

private:
    Tracked mTracked{"update_event_queue"};
    QueueCore<IK4VRow, IK4VUpdateEventQueueListener> mCore;
};

class AllEventQueue final : public IK4VAllEventQueue
{
public:
    /// `table` Unknown: the queue of every table of a manager.
    explicit AllEventQueue(K4VTable table);
    ~AllEventQueue() override;

    bool isEmpty() override { return mCore.isEmpty(); }
    void deleteAllEvents() override { mCore.deleteAllEvents(); }
    bool tryGet(IK4VAllEventQueueItem *&item) override { return mCore.tryGet(item); }
    void waitGet(IK4VAllEventQueueItem *&item) override { mCore.waitGet(item); }
    int getSize() override { return mCore.getSize(); }
    bool timedWaitGet(IK4VAllEventQueueItem *&item, unsigned int milliseconds) override
    {
        return mCore.timedWaitGet(item, milliseconds);
    }
    void subscribeOnPutInQueue(IK4VAllEventQueueListener *listener) override { mCore.subscribe(listener); }
    void unsubscribeOnPutInQueue(IK4VAllEventQueueListener *listener) override { mCore.unsubscribe(listener); }
    K4VTable getBelongTableType() override { return mCore.table(); }
    K4VTableUpdateType getEventsType() override { return mCore.events(); }

    QueueCore<IK4VAllEventQueueItem, IK4VAllEventQueueListener> &core() { return mCore; }

private:
    Tracked mTracked{"all_event_queue"};
    QueueCore<IK4VAllEventQueueItem, IK4VAllEventQueueListener> mCore;
};

/// The queues one object gave out and has not had back. Any thread.
class QueueSet
{
public:
    QueueSet() = default;
    QueueSet(const QueueSet &) = delete;
    QueueSet &operator=(const QueueSet &) = delete;
    /// Destroys the queues never handed back.
    ~QueueSet();

    UpdateEventQueue *newUpdateQueue(K4VTable table, K4VTableUpdateType type);
    AllEventQueue *newAllQueue(K4VTable table);
    /// Destroys the queue if it is one of this set's; false otherwise.
    bool release(IK4VUpdateEventQueue *queue);
    bool release(IK4VAllEventQueue *queue);

    /// A row event: into the update queues of its type and the all-event queues.
    void putRow(K4VTableUpdateType type, const trading::RowPtr &row);
    /// The begin or end of a batch: into the all-event queues.
    void putStatus(K4VUpdatesProcessStatus status);

private:
    /// The queues now, each held while used (a hand-back waits for no one).
    std::vector<std::shared_ptr<UpdateEventQueue>> updateQueues();
    std::vector<std::shared_ptr<AllEventQueue>> allQueues();

    std::mutex mMutex;
    std::vector<std::shared_ptr<UpdateEventQueue>> mUpdate;
    std::vector<std::shared_ptr<AllEventQueue>> mAll;
};

} // namespace tables
} // namespace standin
