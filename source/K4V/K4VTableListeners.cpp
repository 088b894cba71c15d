/*
 * Connects the library's table callbacks to Python classes that subclass the abstract listeners
 * registered at the end. Each Impl is the Python-visible class and forwards to its Helper; the
 * Helper receives the library callback, builds the Python arguments only once a notification
 * reaches an override, and calls it through notifyWith. Rows and queue items get an extra library
 * reference before wrapping, and that reference is the one the wrapper owns. During a for_each_row
 * walk, a thread-local chain of Walk objects lets keepError save the first error raised by
 * on_each_row, so it can be raised after the walk. Table manager status changes are queued on
 * LateCaller and delivered later on another thread.
 */
#include "K4V/K4VTableListeners.h"

#include "Utils/CallPolicies.h"

#include <boost/python.hpp>
#include <vantrel/IK4VSession.h>

#include <memory>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "Utils/AutoRelease.h"
#include "Utils/LateCaller.h"
#include "Utils/LibraryObject.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"
#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

namespace bp = boost::python;

// --- AK4VTableListener ----------------------------------------------------------------

void K4VTableListenerHelper::notifyRow(const CallSite &site, const char *method, const char *rowId, IK4VRow *row)
{
    // A null row is dropped before anything is built, so overrides always receive a row object.
    if (!row)
        return;
    notifyWith(site, method, [&](const NotificationOverride &call) {
        // The reference taken here is the one the typed row object owns; it is taken inside the
        // lambda, so none is added when no override is reached.
        row->addRef();
        // call.keep holds the new object for the length of the call and passes its pointer as the
        // argument.
        call(rowId, call.keep(makeTypedRowObject(row)));
    });
}

// These are the bodies that overridable exposes to Python; each one only forwards to the helper
// method of the same name.
void K4VTableListenerImpl::onAdded(const char *rowId, IK4VRow *row) { getHelper()->onAdded(rowId, row); }
void K4VTableListenerImpl::onChanged(const char *rowId, IK4VRow *row) { getHelper()->onChanged(rowId, row); }
void K4VTableListenerImpl::onDeleted(const char *rowId, IK4VRow *row) { getHelper()->onDeleted(rowId, row); }
void K4VTableListenerImpl::onStatusChanged(K4VTableStatus status) { getHelper()->onStatusChanged(status); }

// --- AK4VEachRowListener ----------------------------------------------------------------

K4VEachRowListenerImpl::~K4VEachRowListenerImpl() {}

void K4VEachRowListenerImpl::onEachRow(const char *rowId, IK4VRow *row) { getHelper()->onEachRow(rowId, row); }

namespace {

// The innermost for_each_row walk of the calling thread.
thread_local const K4VEachRowListenerImpl::Walk *tInnermostWalk = nullptr;

} // namespace

// PyErr_Fetch takes the pending error out of the interpreter, so it ends up cleared whether or not
// it is kept.
void K4VEachRowListenerImpl::keepError()
{
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // No error is pending, so there is nothing to keep.
    if (!type)
        return;
    // The error is normalized so that the stored value is an exception instance, ready to be
    // restored and raised later.
    PyErr_NormalizeException(&type, &value, &traceback);
    const Walk *walk = tInnermostWalk;
    // Follows the thread's chain of nested walks outwards to the walk of this listener, skipping
    // any walk of another listener nested inside it.
    while (walk && &walk->mListener != this)
        walk = walk->mOuter;
    // Only the first error of a walk is kept: once the type slot is set, later errors fall through
    // and are released.
    if (walk && walk->mKept[0].is_none())
    {
        bp::object *kept = const_cast<Walk *>(walk)->mKept;
        // The handles take over the references PyErr_Fetch returned; value and traceback may be
        // null, hence allow_null.
        kept[0] = bp::object(bp::handle<>(type));
        kept[1] = bp::object(bp::handle<>(bp::allow_null(value)));
        kept[2] = bp::object(bp::handle<>(bp::allow_null(traceback)));
        return;
    }
    // An error that is not kept, because no walk of this listener runs or one is already kept, is
    // dropped here and its references are given back.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// Each Walk pushes itself on the thread's chain and its destructor pops it, so walks must end in
// the reverse order of their start, as locals do.
K4VEachRowListenerImpl::Walk::Walk(K4VEachRowListenerImpl &listener) : mListener(listener), mOuter(tInnermostWalk)
{
    tInnermostWalk = this;
}

K4VEachRowListenerImpl::Walk::~Walk() { tInnermostWalk = mOuter; }

void K4VEachRowListenerImpl::Walk::raiseKept()
{
    // Nothing was kept: the walk ended without an error, and none is raised.
    if (mKept[0].is_none())
        return;
    PyObject *parts[3];
    for (int i = 0; i < 3; ++i)
    {
        // A None slot becomes a null part, matching a null value or traceback for PyErr_Restore.
        PyObject *part = mKept[i].is_none() ? nullptr : mKept[i].ptr();
        // PyErr_Restore steals one reference of each part, so one is added before the slot is
        // reset to None and drops its own.
        Py_XINCREF(part);
        parts[i] = part;
        mKept[i] = bp::object();
    }
    PyErr_Restore(parts[0], parts[1], parts[2]);
    // The restored error becomes error_already_set, so the C++ caller of the walk unwinds back
    // into Python with it.
    bp::throw_error_already_set();
}

void K4VEachRowListenerHelper::onEachRow(const char *rowId, IK4VRow *row)
{
    // A null row is not told to the override.
    if (!row)
        return;
    const CallSite site{__func__, __FILE__, __LINE__, // an error the override raised
                        __LINE__};                    // no override
    notifyWith(site, "AK4VEachRowListenerImpl::on_each_row", [&](const NotificationOverride &call) {
        // The typed row object owns this reference, as in notifyRow.
        row->addRef();
        PyObject *typed = call.keep(makeTypedRowObject(row));
        bool raised = false;
        // The override's error is caught here so that it does not leave notifyWith as an
        // exception, and the library's walk goes on with the next row.
        try
        {
            call(rowId, typed);
        }
        catch (const bp::error_already_set &)
        {
            raised = true;
        }
        // Printed as for any callback, then kept (and cleared) for the end of
        // the walk; after the catch block, as both run Python code.
        if (raised)
        {
            processError(site.function, site.file, site.line);
            // keepError finds this listener's walk and clears the pending error whether or not it
            // keeps it.
            parentImpl()->keepError();
        }
    });
}

// --- AK4VTableManagerListener ------------------------------------------------------------

void K4VTableManagerListenerImpl::onStatusChanged(K4VTableManagerStatus status,
                                                  boost::shared_ptr<IK4VTableManager> manager)
{
    // Called directly, this delivers at once, without the queue that the library's path goes
    // through.
    getHelper()->deliver(status, manager.get());
}

void K4VTableManagerListenerImpl::setSession(const bp::object &session)
{
    // Only a weak reference is held, so the listener does not keep the session alive; an object
    // that cannot be weakly referenced makes the handle throw the Python error.
    mSession = bp::object(bp::handle<>(PyWeakref_NewRef(session.ptr(), nullptr)));
}

bp::object K4VTableManagerListenerImpl::session() const
{
    // No session was set, so the result is None.
    if (mSession.is_none())
        return bp::object();
    // A dead weak reference answers None, so a session that is gone also reads as None; borrowed
    // makes the handle take its own reference.
    return bp::object(bp::handle<>(bp::borrowed(PyWeakref_GET_OBJECT(mSession.ptr()))));
}

void K4VTableManagerListenerHelper::onStatusChanged(K4VTableManagerStatus status, IK4VTableManager *manager)
{
    // A helper no longer attached to a Python listener has nobody to tell, so nothing is queued.
    if (!attached())
        return;
    // Owners that release without touching Python, so a call dropped unrun
    // (the worker stopped) gives both references back too.
    addRef();
    // The shared_ptr takes over the reference just added, and its deleter gives it back when the
    // last copy of the queued lambda is destroyed.
    std::shared_ptr<K4VTableManagerListenerHelper> self(this, AutoReleaseCaller<K4VTableManagerListenerHelper>());
    std::shared_ptr<IK4VTableManager> held;
    if (manager)
    {
        manager->addRef();
        // A null manager stays a null pointer and is delivered as such.
        held.reset(manager, AutoReleaseCaller<IK4VTableManager>());
    }
    // The lambda copies both owners, so the helper and the manager outlive this library callback
    // until the worker runs or drops the call.
    LateCaller::getInstance().callLater([self, status, held]() { self->deliver(status, held.get()); });
}

void K4VTableManagerListenerHelper::deliver(K4VTableManagerStatus status, IK4VTableManager *manager)
{
    // Reported under the library's callback, which this call completes.
    const CallSite site{"onStatusChanged", __FILE__, __LINE__, // an error the override raised
                        __LINE__};                             // no override
    notifyWith(site, "AK4VTableManagerListener::on_status_changed", [&](const NotificationOverride &call) {
        // The added reference is the one the Python wrapper owns; none is taken for a null
        // manager.
        if (manager)
            manager->addRef();
        const bp::object wrapped =
            makePythonObject<IK4VTableManager>(manager, &DefaultCustomDeleter<IK4VTableManager>);
        PyObject *argument = call.keep(wrapped);
        // The session is read through the weak reference at delivery time and kept alive for the
        // length of the call.
        const bp::object session = parentImpl()->session();
        call.keep(session);
        // The manager wrapper is tied to the session with subscriptionsBelongTo before the
        // override can use it.
        subscriptionsBelongTo<IK4VTableManager, IK4VSession>(wrapped, session);
        call(status, argument);
    });
}

// --- AK4VUpdatesProcessStatusListener -----------------------------------------------------

void K4VUpdatesProcessStatusListenerImpl::onUpdatesProcessStatusChanged(K4VUpdatesProcessStatus status)
{
    getHelper()->onUpdatesProcessStatusChanged(status);
}

// --- AK4VAllEventQueueListener and AK4VUpdateEventQueueListener ------------------------------

void K4VAllEventQueueListenerImpl::onPutInQueue(boost::shared_ptr<IK4VAllEventQueueItem> item)
{
    // Only the raw pointer goes on; the helper takes its own reference if it tells Python.
    getHelper()->onPutInQueue(item.get());
}

void K4VAllEventQueueListenerHelper::onPutInQueue(IK4VAllEventQueueItem *item)
{
    // A null item is not told.
    if (!item)
        return;
    const CallSite site{__func__, __FILE__, __LINE__, // an error the override raised
                        __LINE__};                    // no override
    notifyWith(site, "AK4VAllEventQueueListener::on_put_in_queue", [&](const NotificationOverride &call) {
        // The wrapper that wrapLibraryObject makes owns the reference taken here.
        item->addRef();
        call(call.keep(wrapLibraryObject<IK4VAllEventQueueItem>(item)));
    });
}

// Forwards to the helper, which drops a null row.
void K4VUpdateEventQueueListenerImpl::onPutInQueue(IK4VRow *row) { getHelper()->onPutInQueue(row); }

void K4VUpdateEventQueueListenerHelper::onPutInQueue(IK4VRow *row)
{
    if (!row)
        return;
    const CallSite site{__func__, __FILE__, __LINE__, // an error the override raised
                        __LINE__};                    // no override
    notifyWith(site, "AK4VUpdateEventQueueListener::on_put_in_queue", [&](const NotificationOverride &call) {
        // The typed row object owns this reference.
        row->addRef();
        call(call.keep(makeTypedRowObject(row)));
    });
}

// --- registration ---------------------------------------------------------------------------

void registerK4VTableListener()
{
    // Each class is held by boost::shared_ptr, and its Python method names match the method
    // strings that the helpers pass to notify and notifyWith.
    bp::class_<K4VTableListenerImpl, boost::shared_ptr<K4VTableListenerImpl>, boost::noncopyable>(
        "AK4VTableListener",
        "The abstract class provides method signatures to process notifications about trading tables events: "
        "adding/updating/deleting of rows, and changes in a table status.")
        .def("on_added", overridable(&K4VTableListenerImpl::onAdded),
             "Processes a notification about the row addition to a table.")
        .def("on_changed", overridable(&K4VTableListenerImpl::onChanged),
             "Processes a notification about the row change in a table.")
        .def("on_deleted", overridable(&K4VTableListenerImpl::onDeleted),
             "Processes a notification about the row deletion from a table.")
        .def("on_status_changed", overridable(&K4VTableListenerImpl::onStatusChanged),
             "Processes notifications about a table status changes.");
}

void registerK4VEachRowListener()
{
    bp::class_<K4VEachRowListenerImpl, boost::shared_ptr<K4VEachRowListenerImpl>, boost::noncopyable>(
        "AK4VEachRowListener",
        "The abstract class provides the method signature to process notifications about iteration through rows "
        "of a table.")
        .def("on_each_row", overridable(&K4VEachRowListenerImpl::onEachRow),
             "Iterates through the rows of the table.");
}

// Each of these registration functions exposes one listener class with its single callback under
// the Python name the helper reports.
void initK4VTableManagerListener()
{
    bp::class_<K4VTableManagerListenerImpl, boost::shared_ptr<K4VTableManagerListenerImpl>, boost::noncopyable>(
        "AK4VTableManagerListener",
        "The abstract class provides the method signature to process notifications about table manager status "
        "changes.")
        .def("on_status_changed", overridable(&K4VTableManagerListenerImpl::onStatusChanged),
             "Processes notifications about the table manager status changes.");
}

// The classes registered from here on are documented as reserved, but each still forwards its
// callback like the others.
void initK4VAllEventQueueListener()
{
    bp::class_<K4VAllEventQueueListenerImpl, boost::shared_ptr<K4VAllEventQueueListenerImpl>, boost::noncopyable>(
        "AK4VAllEventQueueListener", "Reserved for future use.")
        .def("on_put_in_queue", overridable(&K4VAllEventQueueListenerImpl::onPutInQueue),
             "Reserved for future use.");
}

void initK4VUpdateEventQueueListener()
{
    bp::class_<K4VUpdateEventQueueListenerImpl, boost::shared_ptr<K4VUpdateEventQueueListenerImpl>,
               boost::noncopyable>("AK4VUpdateEventQueueListener", "Reserved for future use.")
        .def("on_put_in_queue", overridable(&K4VUpdateEventQueueListenerImpl::onPutInQueue),
             "Reserved for future use.");
}

void initK4VUpdatesProcessStatusListener()
{
    bp::class_<K4VUpdatesProcessStatusListenerImpl, boost::shared_ptr<K4VUpdatesProcessStatusListenerImpl>,
               boost::noncopyable>("AK4VUpdatesProcessStatusListener", "Reserved for future use.")
        .def("on_updates_process_status_changed",
             overridable(&K4VUpdatesProcessStatusListenerImpl::onUpdatesProcessStatusChanged),
             "Reserved for future use.");
}

} // namespace python
} // namespace tavrix2
