#include "K4V/K4VEventQueues.h"

#include <boost/function.hpp>

#include <exception>
#include <string>
#include <boost/python.hpp>

#include "K4V/K4VTableListeners.h"
#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "Utils/CallPolicies.h"
#include "Utils/LibraryObject.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace bp = boost::python;

namespace {

struct AllEventQueueSubscription
{
    typedef IK4VAllEventQueue Owner;
};
struct UpdateEventQueueSubscription
{
    typedef IK4VUpdateEventQueue Owner;
};

// --- the callable of breakable_wait_get -----------------------------------------------------

/// A Python callable as a boost::function<bool ()>: each call calls it with the
/// interpreter lock held (the caller's) and takes its result as a truth value; an
/// exception it raises leaves as error_already_set. A callable that gives the
/// lock up may be ended by the interpreter's finalization where it waits for it
/// again: that unwind cannot pass the binding layer's catch-all above, so the
/// thread stays here instead (in a destructor: the unwind is no C++ exception a
/// handler could bind).
struct PythonCondition
{
    bp::object callable;
    bool operator()() const
    {
        struct StayUnlessLeft
        {
            bool left = false;
            ~StayUnlessLeft()
            {
                if (!left)
                    parkThread();
            }
        } stay;
        try
        {
            bp::object result = callable();
            const int truth = PyObject_IsTrue(result.ptr());
            if (truth < 0)
                bp::throw_error_already_set();
            stay.left = true;
            return truth != 0;
        }
        catch (const bp::error_already_set &)
        {
            stay.left = true;
            throw;
        }
        catch (const std::exception &)
        {
            stay.left = true;
            throw;
        }
    }
};

struct condition_from_python
{
    condition_from_python()
    {
        bp::converter::registry::push_back(&convertible, &construct, bp::type_id<boost::function<bool()>>());
    }
    static void *convertible(PyObject *object) { return PyCallable_Check(object) ? object : nullptr; }
    static void construct(PyObject *object, bp::converter::rvalue_from_python_stage1_data *data)
    {
        void *storage =
            reinterpret_cast<bp::converter::rvalue_from_python_storage<boost::function<bool()>> *>(data)->storage.bytes;
        new (storage) boost::function<bool()>(PythonCondition{bp::object(bp::handle<>(bp::borrowed(object)))});
        data->convertible = storage;
    }
};

// --- what the queues hand out ---------------------------------------------------------------------

bp::object itemObject(IK4VAllEventQueueItem *item)
{
    return item ? wrapLibraryObject<IK4VAllEventQueueItem>(item) : bp::object();
}

bp::object rowObject(IK4VRow *row) { return row ? makeTypedRowObject(row) : bp::object(); }

bp::object item_getRow(IK4VAllEventQueueItem &item) { return rowObject(item.getRow()); }

// --- both queue classes ---------------------------------------------------------------------------

/// The members of a queue Q handing out E (an item or a row), made into Python
/// objects by Make. Each gives the interpreter lock up only around the library
/// call that may wait.
template <class Q, class E, bp::object (*Make)(E *)>
struct QueueMembers
{
    static void deleteAllEvents(Q &queue) { callWithoutGIL([&queue] { queue.deleteAllEvents(); }); }

    static bp::object waitGet(Q &queue)
    {
        E *element = nullptr;
        callWithoutGIL([&] { queue.waitGet(element); });
        return Make(element);
    }

    static bp::object timedWaitGet(Q &queue, unsigned int timeout)
    {
        E *element = nullptr;
        const bool got = callWithoutGIL([&] { return queue.timedWaitGet(element, timeout); });
        if (!got)
            raiseError(PyExc_TimeoutError, Strings::getErrorTimeout());
        return Make(element);
    }

    /// Polls until a poll takes an element or the callable answers false; the
    /// callable is not called after the poll that took one, so nothing taken is
    /// lost to it.
    static bp::object breakableWaitGet(Q &queue, const boost::function<bool()> &goOn)
    {
        E *element = nullptr;
        for (;;)
        {
            if (callWithoutGIL([&] { return queue.tryGet(element); }))
                break;
            if (!goOn())
                break;
        }
        return Make(element);
    }

    template <class ListenerImpl>
    static void subscribe(Q &queue, ListenerImpl &listener)
    {
        listener.startWork();
        queue.subscribeOnPutInQueue(listener.getHelper());
    }

    /// Once the gate is closed the library may wait for a notification in
    /// flight, which needs the interpreter lock: it is given up for the call.
    /// Once the interpreter's exit has begun, a notification may never end (its
    /// thread ended or kept where it stood): the library is not asked then, and
    /// the listener stays subscribed there; the closed gate lets nothing through.
    template <class ListenerImpl>
    static void unsubscribe(Q &queue, ListenerImpl &listener)
    {
        listener.endWork();
        if (InterpreterExit::begun())
            return;
        auto *helper = listener.getHelper();
        callWithoutGIL([&queue, helper] { queue.unsubscribeOnPutInQueue(helper); });
    }
};

typedef QueueMembers<IK4VAllEventQueue, IK4VAllEventQueueItem, &itemObject> AllMembers;
typedef QueueMembers<IK4VUpdateEventQueue, IK4VRow, &rowObject> UpdateMembers;

/// try_get of the all-event queue: the library call without the interpreter lock.
bp::object allEventQueue_tryGet(IK4VAllEventQueue &queue)
{
    IK4VAllEventQueueItem *item = nullptr;
    if (!callWithoutGIL([&] { return queue.tryGet(item); }))
        raiseError(PyExc_ValueError, Strings::getErrorEventQueueEmpty());
    return itemObject(item);
}

/// try_get of the update-event queue: never waits, so the lock stays held. Bound
/// as a plain method of the class (METH_NOARGS), as a program drains the queue
/// with it row after row; an empty queue leaves as ValueError without a C++
/// exception. A C++ exception (a row that cannot be wrapped) is translated as
/// Boost.Python translates those of the functions it binds.
PyObject *updateEventQueue_tryGet(PyObject *self, PyObject *)
{
    return callSlot([self]() -> PyObject * {
        IK4VUpdateEventQueue &queue = bp::extract<IK4VUpdateEventQueue &>(self);
        IK4VRow *row = nullptr;
        if (!queue.tryGet(row))
        {
            PyErr_SetString(PyExc_ValueError, Strings::getErrorEventQueueEmpty().c_str());
            return nullptr;
        }
        return bp::incref(rowObject(row).ptr());
    });
}

/// try_get as Boost.Python binds a function.
template <class Q>
void defineTryGet(bp::class_<Q, boost::noncopyable> &queueClass, bp::object (*tryGet)(Q &), const char *doc)
{
    queueClass.def("try_get", tryGet, doc);
}

/// try_get as a plain method of the class, its docstring in the form of its
/// siblings' (Boost.Python puts a line break before a function's text).
template <class Q>
void defineTryGet(bp::class_<Q, boost::noncopyable> &queueClass, PyObject *(*tryGet)(PyObject *, PyObject *),
                  const char *doc)
{
    static const std::string text = std::string("\n") + doc;
    static PyMethodDef method = {"try_get", tryGet, METH_NOARGS, text.c_str()};
    queueClass.attr("try_get") = bp::object(
        bp::handle<>(PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(queueClass.ptr()), &method)));
}

template <class Q, class Members, class ListenerImpl, class Pair, class TryGet>
void defineQueue(const char *name, TryGet tryGet)
{
    const char *doc = "Reserved for future use.";
    bp::class_<Q, boost::noncopyable> queueClass(name, doc, bp::no_init);
    queueClass.def("is_empty", &Q::isEmpty, doc).def("delete_all_events", &Members::deleteAllEvents, doc);
    defineTryGet(queueClass, tryGet, doc);
    queueClass.def("wait_get", &Members::waitGet, doc)
        .def("breakable_wait_get", &Members::breakableWaitGet, doc)
        .def("timed_wait_get", &Members::timedWaitGet, doc)
        .def("subscribe_on_put_in_queue", &Members::template subscribe<ListenerImpl>,
             incref_arg_value_policy<1, Pair>(), doc)
        .def("unsubscribe_on_put_in_queue", &Members::template unsubscribe<ListenerImpl>,
             decref_arg_value_policy<1, Pair>(), doc)
        .add_property("belong_table_type", &Q::getBelongTableType, doc)
        .add_property("events_type", &Q::getEventsType, doc);
}

} // namespace

// --- obtaining and handing back ---------------------------------------------------------------------

namespace {

/// The queue (None for null) in a shared pointer whose deleter hands it back to
/// its owner through `handBack` and then releases the count taken here on the
/// owner: the owner stays alive as long as its queue.
template <class Q, class Owner>
boost::shared_ptr<Q> handOut(Q *queue, Owner &owner, void (Owner::*handBack)(Q *))
{
    if (!queue)
        return boost::shared_ptr<Q>();
    owner.addRef();
    Owner *held = &owner;
    return makePythonPointer<Q>(queue, [held, handBack](Q *q) {
        (held->*handBack)(q);
        held->release();
    });
}

} // namespace

boost::shared_ptr<IK4VUpdateEventQueue> table_getUpdateEventQueue(CK4VTable &table, K4VTableUpdateType type,
                                                                  bool serverOnly)
{
    return handOut(table.getUpdateEventQueue(type, serverOnly), table, &CK4VTable::releaseUpdateEventQueue);
}

boost::shared_ptr<IK4VAllEventQueue> table_getAllEventQueue(CK4VTable &table)
{
    return handOut(table.getAllEventQueue(false), table, &CK4VTable::releaseAllEventQueue);
}

boost::shared_ptr<IK4VAllEventQueue> tableManager_getTablesUpdateEventQueue(IK4VTableManager &manager)
{
    return handOut(manager.getTablesUpdateEventQueue(false), manager, &IK4VTableManager::releaseTablesUpdateEventQueue);
}

void registerK4VEventQueuePointers()
{
    registerSubscriptionOwner<IK4VAllEventQueue>();
    registerSubscriptionOwner<IK4VUpdateEventQueue>();
    bp::register_ptr_to_python<boost::shared_ptr<IK4VAllEventQueueItem>>();
}

void registerK4VEventQueues()
{
    static condition_from_python registered;
    (void)registered;
    const char *doc = "Reserved for future use.";

    defineQueue<IK4VAllEventQueue, AllMembers, K4VAllEventQueueListenerImpl, AllEventQueueSubscription>(
        "K4VAllEventQueue", &allEventQueue_tryGet);

    bp::class_<IK4VAllEventQueueItem, boost::noncopyable>("K4VAllEventQueueItem", doc, bp::no_init)
        .add_property("row", &item_getRow, doc)
        .add_property("event_type", &IK4VAllEventQueueItem::getEventType, doc)
        .add_property("process_status", &IK4VAllEventQueueItem::getProcessStatus, doc);

    defineQueue<IK4VUpdateEventQueue, UpdateMembers, K4VUpdateEventQueueListenerImpl, UpdateEventQueueSubscription>(
        "K4VUpdateEventQueue", &updateEventQueue_tryGet);
}

} // namespace python
} // namespace tavrix2
