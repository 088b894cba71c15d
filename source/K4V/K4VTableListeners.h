#pragma once

// The Python listeners of the live tables: row events and table status
// (AK4VTableListener), the rows of one for_each_row walk (AK4VEachRowListener),
// the table manager's status (AK4VTableManagerListener), where each batch of
// table updates begins and ends (AK4VUpdatesProcessStatusListener), and what is
// put into an event queue (AK4VAllEventQueueListener,
// AK4VUpdateEventQueueListener).

#include <boost/python/object.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VEventQueues.h>
#include <vantrel/IK4VRow.h>
#include <vantrel/IK4VTable.h>
#include <vantrel/IK4VTableManager.h>

#include "Utils/CallbackHelper.h"

namespace tavrix2 {
namespace python {

// --- AK4VTableListener ----------------------------------------------------------------

class K4VTableListenerHelper;

class K4VTableListenerImpl : public ListenerImpl<K4VTableListenerImpl, K4VTableListenerHelper>
{
public:
    virtual ~K4VTableListenerImpl() {}
    virtual void onAdded(const char *rowId, IK4VRow *row);
    virtual void onChanged(const char *rowId, IK4VRow *row);
    virtual void onDeleted(const char *rowId, IK4VRow *row);
    virtual void onStatusChanged(K4VTableStatus status);
};

class K4VTableListenerHelper : public ListenerHelper<IK4VTableListener, K4VTableListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onAdded(const char *rowId, IK4VRow *row) override
    {
        notifyRow({__func__, __FILE__, __LINE__, // an error the override raised
                   __LINE__},                    // no override
                  "AK4VTableListener::on_added", rowId, row);
    }
    void onChanged(const char *rowId, IK4VRow *row) override
    {
        notifyRow({__func__, __FILE__, __LINE__, // an error the override raised
                   __LINE__},                    // no override
                  "AK4VTableListener::on_changed", rowId, row);
    }
    void onDeleted(const char *rowId, IK4VRow *row) override
    {
        notifyRow({__func__, __FILE__, __LINE__, // an error the override raised
                   __LINE__},                    // no override
                  "AK4VTableListener::on_deleted", rowId, row);
    }
    void onStatusChanged(K4VTableStatus status) override
    {
        notify({__func__, __FILE__, __LINE__, // an error the override raised
                __LINE__},                    // no override
               "AK4VTableListener::on_status_changed", status);
    }

private:
    /// A row event: the id as a str (None for null) and the most specific row
    /// object, made only when the notification reaches Python. A null row is
    /// not told.
    void notifyRow(const CallSite &site, const char *method, const char *rowId, IK4VRow *row);
};

// --- AK4VEachRowListener ----------------------------------------------------------------

class K4VEachRowListenerHelper;

/// The listener of one for_each_row walk. An error that on_each_row raises is
/// printed and cleared, so the walk goes on with no error pending; the first one
/// is kept for for_each_row to raise once the walk is over.
class K4VEachRowListenerImpl : public ListenerImpl<K4VEachRowListenerImpl, K4VEachRowListenerHelper>
{
public:
    virtual ~K4VEachRowListenerImpl();
    virtual void onEachRow(const char *rowId, IK4VRow *row);

    /// The errors kept for the walk that runs now, saved and cleared at its
    /// start and put back at its end (a walk inside a walk keeps its own).
    /// Needs the interpreter lock.
    class Walk
    {
    public:
        explicit Walk(K4VEachRowListenerImpl &listener);
        ~Walk();
        Walk(const Walk &) = delete;
        Walk &operator=(const Walk &) = delete;
        /// Raises the walk's first error, if one was kept.
        void raiseKept();

    private:
        K4VEachRowListenerImpl &mListener;
        boost::python::object mOuter[3];
    };

    /// Keeps the pending Python error if it is the walk's first, and clears it.
    void keepError();

private:
    boost::python::object mKept[3]; // type, value, traceback; None when nothing kept
};

class K4VEachRowListenerHelper : public ListenerHelper<IK4VEachRowListener, K4VEachRowListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;
    void onEachRow(const char *rowId, IK4VRow *row) override;
};

// --- AK4VTableManagerListener ------------------------------------------------------------

class K4VTableManagerListenerHelper;

class K4VTableManagerListenerImpl
    : public ListenerImpl<K4VTableManagerListenerImpl, K4VTableManagerListenerHelper>
{
public:
    virtual ~K4VTableManagerListenerImpl() {}
    virtual void onStatusChanged(K4VTableManagerStatus status, boost::shared_ptr<IK4VTableManager> manager);
};

/// The library tells the status on its own thread; the Python call is made
/// later, in order with the table subscriptions, on the deferred-call worker.
class K4VTableManagerListenerHelper
    : public ListenerHelper<IK4VTableManagerListener, K4VTableManagerListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    /// Queues the notification with a reference on the manager and one on this
    /// helper, held until the queued call has run or been dropped.
    void onStatusChanged(K4VTableManagerStatus status, IK4VTableManager *manager) override;

    /// The queued call, on the worker: tells the listener, if it still exists.
    void deliver(K4VTableManagerStatus status, IK4VTableManager *manager);
};

// --- AK4VUpdatesProcessStatusListener -----------------------------------------------------

class K4VUpdatesProcessStatusListenerHelper;

class K4VUpdatesProcessStatusListenerImpl
    : public ListenerImpl<K4VUpdatesProcessStatusListenerImpl, K4VUpdatesProcessStatusListenerHelper>
{
public:
    virtual ~K4VUpdatesProcessStatusListenerImpl() {}
    void onUpdatesProcessStatusChanged(K4VUpdatesProcessStatus status);
};

class K4VUpdatesProcessStatusListenerHelper
    : public ListenerHelper<IK4VUpdatesProcessStatusListener, K4VUpdatesProcessStatusListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onUpdatesProcessStatusChanged(K4VUpdatesProcessStatus status) override
    {
        notify({__func__, __FILE__, __LINE__, // an error the override raised
                __LINE__},                    // no override
               "AK4VUpdatesProcessStatusListener::on_updates_process_status_changed", status);
    }
    /// Not told to Python.
    void onInstrumentsUpdatesProcessStatusChanged(K4VUpdatesProcessStatus) override {}
};

// --- AK4VAllEventQueueListener and AK4VUpdateEventQueueListener ------------------------------

class K4VAllEventQueueListenerHelper;

class K4VAllEventQueueListenerImpl
    : public ListenerImpl<K4VAllEventQueueListenerImpl, K4VAllEventQueueListenerHelper>
{
public:
    virtual ~K4VAllEventQueueListenerImpl() {}
    virtual void onPutInQueue(boost::shared_ptr<IK4VAllEventQueueItem> item);
};

class K4VAllEventQueueListenerHelper
    : public ListenerHelper<IK4VAllEventQueueListener, K4VAllEventQueueListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;
    /// The item is borrowed: Python gets it with a reference of its own. A null
    /// item is not told.
    void onPutInQueue(IK4VAllEventQueueItem *item) override;
};

class K4VUpdateEventQueueListenerHelper;

class K4VUpdateEventQueueListenerImpl
    : public ListenerImpl<K4VUpdateEventQueueListenerImpl, K4VUpdateEventQueueListenerHelper>
{
public:
    virtual ~K4VUpdateEventQueueListenerImpl() {}
    virtual void onPutInQueue(IK4VRow *row);
};

class K4VUpdateEventQueueListenerHelper
    : public ListenerHelper<IK4VUpdateEventQueueListener, K4VUpdateEventQueueListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;
    /// The row as its most specific row object; a null row is not told.
    void onPutInQueue(IK4VRow *row) override;
};

/// Register AK4VTableListener and AK4VEachRowListener (called by initK4VTable in
/// their places).
void registerK4VTableListener();
void registerK4VEachRowListener();

} // namespace python
} // namespace tavrix2
