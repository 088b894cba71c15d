/*
 * Implements the blocking event queues of the live tables and the set that owns them. QueueCore
 * keeps a deque of referenced elements under one mutex and condition variable. put adds a
 * reference and wakes waiters, the getters pass the queue's reference on to the caller, and close
 * wakes every waiter empty-handed and blocks until all have left. QueueSet owns its queues through
 * shared_ptr and sends each row event into the matching update queues and every all-event queue.
 * It works over a snapshot of its lists, so a queue handed back meanwhile stays alive until the
 * sending ends.
 */
#include "Queues.h"

#include <algorithm>
#include <chrono>

namespace standin {
namespace tables {

// --- QueueItem -----------------------------------------------------------------------------

QueueItem::QueueItem(K4VTableUpdateType type, trading::RowPtr row)
    : RefCounted("all_event_queue_item"), mType(type), mStatus(K4VUpdatesProcessStatus::Unknown),
      mRow(std::move(row))
{
}

QueueItem::QueueItem(K4VUpdatesProcessStatus status)
    : RefCounted("all_event_queue_item"), mType(K4VTableUpdateType::Unknown), mStatus(status)
{
}

// Gives the caller its own reference to the row, or null for a batch-status item, which has no
// row.
IK4VRow *QueueItem::getRow()
{
    if (mRow)
        mRow->addRef();
    return mRow.get();
}

// --- QueueCore -----------------------------------------------------------------------------

template <class Element, class Listener>
QueueCore<Element, Listener>::QueueCore(K4VTable table, K4VTableUpdateType events) : mTable(table), mEvents(events)
{
}

// Closes first so no waiter stays blocked on members about to be destroyed, then drops the
// references of undelivered elements.
template <class Element, class Listener>
QueueCore<Element, Listener>::~QueueCore()
{
    close();
    deleteAllEvents();
    mListeners.clear();
}

template <class Element, class Listener>
bool QueueCore<Element, Listener>::isEmpty()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mElements.empty();
}

template <class Element, class Listener>
void QueueCore<Element, Listener>::deleteAllEvents()
{
    // Swaps the elements out under the lock and releases them after it, so no release runs while
    // mMutex is held.
    std::deque<Element *> dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        dropped.swap(mElements);
    }
    for (Element *element : dropped)
        element->release();
}

template <class Element, class Listener>
bool QueueCore<Element, Listener>::takeLocked(Element *&element)
{
    if (mElements.empty())
        return false;
    element = mElements.front();
    mElements.pop_front();
    return true;
}

template <class Element, class Listener>
bool QueueCore<Element, Listener>::tryGet(Element *&element)
{
    element = nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    return takeLocked(element);
}

template <class Element, class Listener>
void QueueCore<Element, Listener>::waitGet(Element *&element)
{
    element = nullptr;
    std::unique_lock<std::mutex> lock(mMutex);
    // Counted as a waiter so close() can wait for this thread to leave; a closed queue hands out
    // null even when elements remain.
    ++mWaiters;
    mChanged.wait(lock, [this] { return mClosed || !mElements.empty(); });
    if (!mClosed)
        takeLocked(element);
    --mWaiters;
    // Wakes close(), which blocks until mWaiters is back to zero.
    mChanged.notify_all();
}

template <class Element, class Listener>
int QueueCore<Element, Listener>::getSize()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mElements.size());
}

template <class Element, class Listener>
bool QueueCore<Element, Listener>::timedWaitGet(Element *&element, unsigned int milliseconds)
{
    element = nullptr;
    std::unique_lock<std::mutex> lock(mMutex);
    ++mWaiters;
    mChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [this] { return mClosed || !mElements.empty(); });
    // False on timeout, on close, or with nothing queued; e.g. 0 ms on an empty open queue returns
    // false at once.
    const bool got = !mClosed && takeLocked(element);
    --mWaiters;
    mChanged.notify_all();
    return got;
}

template <class Element, class Listener>
void QueueCore<Element, Listener>::put(Element *element)
{
    // The reference is taken before the lock and given back if the queue is closed, so a closed
    // queue keeps nothing.
    element->addRef();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mClosed)
        {
            element->release();
            return;
        }
        mElements.push_back(element);
        mChanged.notify_all();
    }
    // Listeners are told outside mMutex, so a listener may call back into the queue, such as
    // tryGet, without blocking on it.
    mListeners.dispatch([element](Listener *l) { l->onPutInQueue(element); });
}

template <class Element, class Listener>
void QueueCore<Element, Listener>::close()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mClosed = true;
    mChanged.notify_all();
    // Returns only once every waiting thread has woken and left, so the queue may then be
    // destroyed.
    mChanged.wait(lock, [this] { return mWaiters == 0; });
}

// Explicit instantiations, since the template's members are defined only in this file.
template class QueueCore<IK4VRow, IK4VUpdateEventQueueListener>;
template class QueueCore<IK4VAllEventQueueItem, IK4VAllEventQueueListener>;

// --- the queues ----------------------------------------------------------------------------

UpdateEventQueue::UpdateEventQueue(K4VTable table, K4VTableUpdateType events) : mCore(table, events) {}
UpdateEventQueue::~UpdateEventQueue() {}

AllEventQueue::AllEventQueue(K4VTable table) : mCore(table, K4VTableUpdateType::Unknown) {}
AllEventQueue::~AllEventQueue() {}

// --- QueueSet ----------------------------------------------------------------------------------

QueueSet::~QueueSet()
{
    // Only closes; each queue is destroyed when its shared_ptr goes, unless a snapshot still holds
    // it.
    for (auto &queue : mUpdate)
        queue->core().close();
    for (auto &queue : mAll)
        queue->core().close();
}

UpdateEventQueue *QueueSet::newUpdateQueue(K4VTable table, K4VTableUpdateType type)
{
    auto queue = std::make_shared<UpdateEventQueue>(table, type);
    std::lock_guard<std::mutex> lock(mMutex);
    mUpdate.push_back(queue);
    // The raw pointer stays valid until release() or the set's destruction.
    return queue.get();
}

AllEventQueue *QueueSet::newAllQueue(K4VTable table)
{
    auto queue = std::make_shared<AllEventQueue>(table);
    std::lock_guard<std::mutex> lock(mMutex);
    mAll.push_back(queue);
    return queue.get();
}

namespace {

/// Takes the queue out of `queues`, if it is there.
template <class Q, class I>
std::shared_ptr<Q> takeOut(std::mutex &mutex, std::vector<std::shared_ptr<Q>> &queues, I *queue)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = std::find_if(queues.begin(), queues.end(),
                              [queue](const std::shared_ptr<Q> &q) { return static_cast<I *>(q.get()) == queue; });
    if (found == queues.end())
        return nullptr;
    std::shared_ptr<Q> taken = *found;
    queues.erase(found);
    return taken;
}

} // namespace

bool QueueSet::release(IK4VUpdateEventQueue *queue)
{
    std::shared_ptr<UpdateEventQueue> taken = takeOut(mMutex, mUpdate, queue);
    if (taken)
        taken->core().close();
    return taken != nullptr;
}

bool QueueSet::release(IK4VAllEventQueue *queue)
{
    std::shared_ptr<AllEventQueue> taken = takeOut(mMutex, mAll, queue);
    if (taken)
        taken->core().close();
    return taken != nullptr;
}

std::vector<std::shared_ptr<UpdateEventQueue>> QueueSet::updateQueues()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUpdate;
}

std::vector<std::shared_ptr<AllEventQueue>> QueueSet::allQueues()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAll;
}

void QueueSet::putRow(K4VTableUpdateType type, const trading::RowPtr &row)
{
    // Update queues match by exact event type, so a queue made for one type never sees rows of
    // another.
    for (auto &queue : updateQueues())
        if (queue->getEventsType() == type)
            queue->core().put(row.get());
    std::vector<std::shared_ptr<AllEventQueue>> all = allQueues();
    if (all.empty())
        return;
    // One item is shared by every all-event queue: each put adds a reference and the creator's own
    // is dropped at the end, so with two queues the item ends with two.
    QueueItem *item = new QueueItem(type, row);
    for (auto &queue : all)
        queue->core().put(item);
    item->release();
}

void QueueSet::putStatus(K4VUpdatesProcessStatus status)
{
    std::vector<std::shared_ptr<AllEventQueue>> all = allQueues();
    if (all.empty())
        return;
    QueueItem *item = new QueueItem(status);
    for (auto &queue : all)
        queue->core().put(item);
    item->release();
}

} // namespace tables
} // namespace standin
