#pragma once

// The callback gate of a Python listener, and the two bases from which every
// listener family is declared: the Python-side Impl (what Python subclasses) and
// the library-facing Helper (what the library calls on its own threads).
//
// A family is three short declarations:
//
//   class K4VSessionStatusHelper;
//
//   class K4VSessionStatusImpl
//       : public ListenerImpl<K4VSessionStatusImpl, K4VSessionStatusHelper>
//   {
//   };
//
//   class K4VSessionStatusHelper
//       : public ListenerHelper<IK4VSessionStatus, K4VSessionStatusImpl>
//   {
//   public:
//       using ListenerHelper::ListenerHelper;
//       void onSessionStatusChanged(IK4VSessionStatus::K4VSessionStatus status) override
//       {
//           notify(ROVIVEVE_CALL_SITE, "AK4VSessionStatus::on_session_status_changed", status);
//       }
//   };
//
// registered with class_<K4VSessionStatusImpl, boost::noncopyable>("AK4VSessionStatus").
// A subscribe binding calls startWork() on the Impl and hands getHelper() to the
// library; an unsubscribe binding calls endWork() first and then takes the helper
// back from the library; the pair carries incref_arg_value_policy and
// decref_arg_value_policy (Utils/CallPolicies.h) with one tag that names the
// owner's type (struct SessionStatusSubscription { typedef IK4VSession Owner; }),
// so that a listener's references are kept per object it is subscribed to.

#include <Python.h>
#include <boost/python.hpp>

#include <atomic>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "Utils/ErrUtils.h"
#include "Utils/TK4VThreadSafeAddRefImpl.h"
#include "Utils/Util.h"

namespace tavrix2 {
namespace python {

/// The callback gate of one Python listener object. While it is closed no
/// notification of the listener enters Python; endWork() closes it and returns only
/// once no notification of the listener is past it, except those that cannot end
/// before it returns: notifications running on the calling thread (a listener may
/// unsubscribe itself from its own notification) and notifications whose threads
/// wait in an unsubscribe that waits, directly or through other such waits, for a
/// notification of the calling thread (a ring of notifications that take each
/// other's listener away). A notification whose thread waits in an unsubscribe
/// that can end is waited for.
/// One gate serves all the subscriptions of its listener object.
class APythonCallback
{
public:
    /// The in-flight mark of one notification that passed the gate: counts the
    /// notification from its construction to its end. Made only by getSync(), in the
    /// notification's scope, on the notification's thread.
    class EventSync
    {
    public:
        ~EventSync();
        EventSync(const EventSync &) = delete;
        EventSync &operator=(const EventSync &) = delete;

    private:
        friend class APythonCallback;
        explicit EventSync(APythonCallback &gate);

        APythonCallback &mGate;
        const EventSync *mOuter; // the mark this thread made before this one
    };

    APythonCallback() = default;
    APythonCallback(const APythonCallback &) = delete;
    APythonCallback &operator=(const APythonCallback &) = delete;

    /// True while the gate is open. One atomic load, no lock.
    bool allowWork() const { return !mStop.load(); }

    /// Marks a notification in flight until the returned mark ends. Test
    /// allowWork() again after this: a notification that finds the gate closed
    /// then ends its mark at once and runs nothing.
    EventSync getSync() { return EventSync(*this); }

    /// Opens the gate. Notifications in flight stay counted.
    void startWork() { mStop.store(false); }

    /// Closes the gate and waits until every notification past it has ended, but
    /// those described above, with the interpreter lock released during the wait
    /// (when the caller holds it and there is something to wait for). Once the
    /// interpreter's exit has begun it only closes the gate: a notification in
    /// flight then may never end (see the definition).
    void endWork();

private:
    // mState counts the notifications past the gate in its low bits and the
    // unsubscribers waiting in endWork() above them, in one word: a notification
    // that ends learns from its own decrement whether to wake anyone, and never
    // touches the gate afterwards (a woken waiter may let it be destroyed).
    static constexpr long kWaiter = 1L << 32;
    static constexpr long kInCallMask = kWaiter - 1;

    /// How many of the notifications from `innermost` outwards pass this gate.
    long marksOf(const EventSync *innermost) const;
    /// How many notifications of this gate cannot end before an unsubscriber whose
    /// thread is inside the notifications `own` returns. Under the waits' mutex.
    long unendingFor(const EventSync *own) const;

    std::atomic<bool> mStop{false};
    std::atomic<long> mState{0};
};

/// The notifications that run Python code, counted so that the interpreter's exit
/// can let them finish first: a thread that is still inside Python when the
/// interpreter shuts down is ended by it where it stands, and unwinding it would
/// drop Python objects without the interpreter lock.
class NotificationsInPython
{
public:
    /// Marks a notification of the calling thread in Python from construction to
    /// destruction, unless the interpreter's exit has begun (see entered()). Made
    /// and destroyed with the interpreter lock held, after the notification's own
    /// Python objects are gone.
    class Mark
    {
    public:
        Mark();
        ~Mark();
        Mark(const Mark &) = delete;
        Mark &operator=(const Mark &) = delete;

        /// False once the interpreter's exit has begun: the notification must not
        /// enter Python.
        bool entered() const { return mEntered; }

    private:
        bool mEntered;
    };

    /// Called by the interpreter's exit (an atexit hook), holding the interpreter
    /// lock: from now on no notification enters Python, and those in Python on other
    /// threads are waited for, with the lock released, for at most `timeoutSeconds`.
    static void closeAndDrain(double timeoutSeconds);
};

/// The interpreter lock for one notification, on any thread. A thread that already
/// holds it keeps it. A thread that Python did not make keeps one Python thread
/// state from its first notification to its end, so a notification only takes the
/// lock and gives it back. The lock is given back only if the thread still holds
/// it (the interpreter's exit may have ended the thread inside Python).
class NotificationLock
{
public:
    NotificationLock();
    ~NotificationLock();
    NotificationLock(const NotificationLock &) = delete;
    NotificationLock &operator=(const NotificationLock &) = delete;

    /// For a catch block that took the unwind by which the interpreter ends the
    /// thread, before it passes that unwind on: a library thread ends; a thread
    /// that Python made is inside a call of the module, under the binding layer's
    /// frames, which would swallow the unwind, and stays here instead (never
    /// returns).
    void keepThreadOfPython() const
    {
        if (mPythonThread)
            parkThread();
    }

private:
    PyThreadState *mState = nullptr; // the state made current here, to save at the end
    bool mPythonThread = true;
};

/// Where a notification reports an error from: the helper's method name and its
/// source location; a missing override is reported at `missingLine` when the
/// handler names a line of its own for it (0: at `line`).
struct CallSite
{
    const char *function;
    const char *file;
    int line;
    int missingLine;
};

#define ROVIVEVE_CALL_SITE (::tavrix2::python::CallSite{__func__, __FILE__, __LINE__, 0})

// A handler that reports its two cases from two lines of its own names them:
//
//   notifyWith({__func__, __FILE__, __LINE__, // an error the override raised
//               __LINE__},                    // no override
//              "AK4VTableListener::on_added", ...);

/// The Python objects of one notification (the listener it holds, the override
/// it calls, its arguments, the rows and other objects it makes), each held with
/// a reference of its own until drop(), which the notification calls in its body:
/// the last reference of such an object may run a finalizer, and the unwind that
/// ends the thread at the interpreter's exit (a finalizer still running once the
/// exit's wait is over) can pass a body, but neither a destructor nor a catch
/// block (the runtime would abort the process). What is still held when the
/// notification's frames are unwound that way is left as it is: the interpreter
/// is going away with it.
class NotificationObjects
{
public:
    NotificationObjects() = default;
    NotificationObjects(const NotificationObjects &) = delete;
    NotificationObjects &operator=(const NotificationObjects &) = delete;

    /// Holds `object` (a reference of its own is taken) and returns it.
    PyObject *hold(PyObject *object)
    {
        if (mCount == kCapacity)
            tooMany();
        Py_INCREF(object);
        mObjects[mCount++] = object;
        return object;
    }

    /// Holds a new reference, which it takes over, and returns it; throws
    /// error_already_set for null (a Python error is pending).
    PyObject *take(PyObject *newReference)
    {
        if (!newReference)
            boost::python::throw_error_already_set();
        if (mCount == kCapacity)
        {
            Py_DECREF(newReference);
            tooMany();
        }
        mObjects[mCount++] = newReference;
        return newReference;
    }

    /// Drops the objects, the last held first, each taken out before its reference
    /// goes. Needs the interpreter lock. A finalizer it runs may be ended there by
    /// the exit: the unwind is passed on, but on a thread of Python's (`gil`), which
    /// is inside a call of the module and stays here instead, as a notification's
    /// call does.
    void drop(const NotificationLock &gil);

private:
    static constexpr int kCapacity = 6;

    /// Throws std::length_error: no further object fits.
    [[noreturn]] static void tooMany();

    PyObject *mObjects[kCapacity];
    int mCount = 0;
};

/// A notification's argument as a Python object, converted by Boost.Python; a
/// library text as every library text (bytes that are not UTF-8 become U+FFFD).
template <class T>
boost::python::object notificationArgument(const T &value)
{
    return boost::python::object(value);
}

inline boost::python::object notificationArgument(const char *text)
{
    return optionalText(text);
}

/// The Python override of the method named by the part of `method` after its
/// "::" on the listener `self`, as a new reference; null (no error pending) when
/// the listener's class does not override the method of `baseClass`, the
/// registered listener class. The method's name is made a Python string once.
/// Needs the interpreter lock.
PyObject *findNotificationOverride(PyObject *self, const char *method, PyTypeObject *baseClass);

/// Calls `function` with the arguments; throws error_already_set on a Python error.
void callNotificationOverride(PyObject *function, std::initializer_list<PyObject *> arguments);

/// The Python override a notification calls: `call(args...)` converts the
/// arguments as notificationArgument does, holds them in the notification's
/// objects and makes one vector call; an argument that keep() returned is passed
/// as it is. A Python error leaves as error_already_set. Needs the interpreter lock.
class NotificationOverride
{
public:
    NotificationOverride(PyObject *function, NotificationObjects &objects) : mFunction(function), mObjects(objects)
    {
    }

    /// Holds `object` for the rest of the notification and returns it (to pass to
    /// the call): an object the notification makes goes with its other objects.
    PyObject *keep(const boost::python::object &object) const { return mObjects.hold(object.ptr()); }

    template <class... Args>
    void operator()(const Args &...args) const
    {
        callNotificationOverride(mFunction, {argument(args)...});
    }

private:
    static PyObject *argument(PyObject *kept) { return kept; }
    template <class T>
    PyObject *argument(const T &value) const
    {
        return keep(notificationArgument(value));
    }

    PyObject *mFunction; // held by the notification's objects
    NotificationObjects &mObjects;
};

/// Prints the pure-virtual error of a listener that has no override of
/// `method`, at `site`'s line for it, and clears it. Needs the interpreter lock.
void reportMissingOverride(const CallSite &site, const char *method);

template <class Interface, class Impl>
class ListenerHelper;

/// Base of the implementation object behind a Python-overridable listener class:
/// the Boost.Python wrapper of Impl, then the gate. It makes the listener's
/// library-facing Helper (a ListenerHelper) and owns its first reference; at its
/// destruction it detaches the helper from itself and releases that reference.
template <class Impl, class Helper>
class ListenerImpl : public boost::python::wrapper<Impl>, public APythonCallback
{
public:
    // The helper gets the gate's address: Impl is not constructed yet, so the
    // link is turned back into an Impl only when a notification uses it.
    ListenerImpl() : mHelper(new Helper(static_cast<APythonCallback *>(this))) {}
    ~ListenerImpl()
    {
        mHelper->detach();
        mHelper->release();
    }

    /// The object to hand to the library (the library adds its own reference).
    Helper *getHelper() const { return mHelper; }

private:
    Helper *const mHelper;
};

/// Base of the library-facing helper of a listener: implements the reference
/// counting of the library interface, holds the link to its Python-side Impl
/// (cleared by the Impl's destruction) and delivers notifications into Python.
template <class Interface, class Impl>
class ListenerHelper : public TK4V2ThreadSafeAddRefImpl<Interface>
{
public:
    explicit ListenerHelper(APythonCallback *parent) : mParent(parent) {}

    /// Cuts the link to the Python side; later notifications do nothing. Called
    /// by the Impl's destruction, under the interpreter lock.
    void detach() { mParent.store(nullptr); }

    /// Whether the Python side still exists; one atomic load, any thread. Only an
    /// early answer: the Impl may go right after it (notifyWith tests again).
    bool attached() const { return mParent.load() != nullptr; }

protected:
    /// The Impl, for the `call` of notifyWith, which runs while it is alive.
    Impl *parentImpl() const { return static_cast<Impl *>(mParent.load()); }

    /// Delivers a notification: calls the Python override named by the part of
    /// `method` after its "::" ("AK4VSessionStatus::on_session_status_changed"
    /// calls on_session_status_changed) with the arguments converted by
    /// Boost.Python, a library text (const char *) as every library text is
    /// (optionalText). Any thread, with or without the interpreter lock.
    template <class... Args>
    void notify(const CallSite &site, const char *method, const Args &...args)
    {
        notifyWith(site, method, [&](const NotificationOverride &call) { call(args...); });
    }

    /// The same, for arguments that need a conversion of their own (a borrowed
    /// library object that must be wrapped with a reference of its own):
    /// `call(override)` converts them and calls `override(...)`; it runs under
    /// the interpreter lock, only when the notification passed the gate and the
    /// listener overrides the method. An object it makes is handed to the call
    /// through `override.keep(object)`, so that it goes with the notification's
    /// other objects, never in a destructor of the call.
    ///
    /// In order: return if the interpreter is shutting down; hold a reference on
    /// this helper; take the interpreter lock; return if the interpreter's exit has
    /// begun, the helper is detached or the gate closed; hold a strong reference to the
    /// Python listener and mark the call in flight for the rest of the call; look up
    /// the override (its name made a Python string once) and call it with a vector
    /// call; drop the override and the arguments; end the mark; drop the listener.
    /// A missing override is printed as the pure-virtual error at the site's
    /// line for it; any Python error of the call is printed by processError with
    /// `site` and then cleared; any other C++ exception is printed the same way.
    /// Both are reported once the catch block that took them is left, after the
    /// override and the arguments are dropped.
    /// Nothing but a thread-ending unwind leaves this function: the interpreter's
    /// finalization ends a library thread that is still in Python once the exit's
    /// wait for notifications is over (a thread of Python's, inside a call of the
    /// module, stays here instead); the notification's own references and lock are
    /// then left as they are.
    template <class Call>
    void notifyWith(const CallSite &site, const char *method, Call &&call)
    {
        deliverNotification(site, [&](PyObject *self, NotificationObjects &objects) {
            PyObject *function = findNotificationOverride(
                self, method, boost::python::converter::registered<Impl>::converters.get_class_object());
            if (!function)
            {
                reportMissingOverride(site, method);
                return;
            }
            objects.take(function);
            call(NotificationOverride(function, objects));
        });
    }

private:
    /// What notify and notifyWith share: everything but the call itself, which
    /// `run(listener, objects)` makes inside the error handling, holding the
    /// Python objects it makes in `objects`.
    template <class Run>
    void deliverNotification(const CallSite &site, Run &&run)
    {
        // Once the interpreter is shutting down, no Python runs any more, and a
        // thread that asks for its lock is ended by the interpreter: deliver nothing.
        if (InterpreterExit::begun())
            return;
        HelperReference keep(this);
        NotificationLock gil;
        // Ends after every Python object of the notification is gone.
        NotificationsInPython::Mark inPython;
        Impl *impl = static_cast<Impl *>(mParent.load());
        if (!inPython.entered() || !impl || !impl->allowWork())
            return;
        PyObject *owner = boost::python::detail::wrapper_base_::get_owner(*impl);
        if (!owner)
            return;
        // Dropped once the in-flight mark has ended: neither the listener nor its
        // gate can go away under the notification.
        NotificationObjects listener;
        listener.hold(owner);
        {
            APythonCallback::EventSync inFlight = impl->getSync();
            if (impl->allowWork())
                callListener(site, gil, owner, run);
        }
        listener.drop(gil);
    }

    /// The call of a notification that passed the gate, its objects dropped
    /// and its error reported in its body.
    template <class Run>
    static void callListener(const CallSite &site, const NotificationLock &gil, PyObject *owner, Run &run)
    {
        // What the call raised is reported after the catch block, and the call's
        // objects are dropped before the report: both run Python code (finalizers,
        // the error's text), which may call the module or be ended by the
        // interpreter's exit, and that unwind must not meet a catch-all while this
        // exception is still handled, nor a destructor (the runtime would abort
        // the process).
        NotificationObjects objects;
        bool pythonError = false;
        std::exception_ptr caught;
        try
        {
            run(owner, objects);
        }
        catch (const boost::python::error_already_set &)
        {
            pythonError = true;
        }
        catch (...)
        {
            if (caughtThreadEnd())
            {
                gil.keepThreadOfPython();
                throw;
            }
            caught = std::current_exception();
        }
        objects.drop(gil);
        if (pythonError)
            processError(site.function, site.file, site.line);
        else if (caught)
            reportException(caught, site.function, site.file, site.line);
        else
            return;
        PyErr_Clear();
    }

    /// One reference on the helper for the length of a notification: the
    /// notification may end the subscription that kept the helper alive.
    class HelperReference
    {
    public:
        explicit HelperReference(ListenerHelper *helper) : mHelper(helper) { mHelper->addRef(); }
        ~HelperReference() { mHelper->release(); }
        HelperReference(const HelperReference &) = delete;
        HelperReference &operator=(const HelperReference &) = delete;

    private:
        ListenerHelper *mHelper;
    };

    std::atomic<APythonCallback *> mParent;
};

} // namespace python
} // namespace tavrix2
