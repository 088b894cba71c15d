#include "Utils/CallbackHelper.h"

#include "Utils/CallPolicies.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tavrix2 {
namespace python {

namespace {

// The innermost in-flight mark of the calling thread; each mark links to the one
// made before it, so a thread knows the notifications it is inside of.
thread_local const APythonCallback::EventSync *tInnermostMark = nullptr;

// The unsubscribers' waits, of every gate: they are rare, and one waiter may
// depend on several gates (the notifications its own thread is inside of).
//
// These objects, and the others a notification may touch, are made once and
// never destroyed: a thread that the interpreter's exit ends inside a
// notification passes them while the process's static objects go away.
struct WaitRoom
{
    std::mutex mutex;
    std::condition_variable done;
};

WaitRoom &unsubscribers()
{
    static WaitRoom *const room = new WaitRoom();
    return *room;
}

// The notifications in Python: all threads', and the calling thread's own. The
// count and the closing are atomic; the mutex and condition serve only the exit's
// wait, which a notification that ends wakes only when it waits.
std::atomic<long> gInPython{0};
std::atomic<bool> gInPythonClosed{false};
std::atomic<bool> gDraining{false};
WaitRoom &exitWait()
{
    static WaitRoom *const room = new WaitRoom();
    return *room;
}
thread_local long tInPython = 0;

// --- the thread state a library thread keeps ---------------------------------------

// Thread states of library threads that have ended, to be deleted by a thread
// that holds the interpreter lock.
struct EndedStates
{
    std::mutex mutex;
    std::vector<PyThreadState *> states;
};

EndedStates &endedStates()
{
    static EndedStates *const ended = new EndedStates();
    return *ended;
}
std::atomic<bool> gAnyEndedState{false};

int deleteEndedThreadStates(void *)
{
    std::vector<PyThreadState *> ended;
    {
        std::lock_guard<std::mutex> lock(endedStates().mutex);
        ended.swap(endedStates().states);
        gAnyEndedState.store(false);
    }
    for (PyThreadState *state : ended)
    {
        PyThreadState_Clear(state);
        PyThreadState_Delete(state);
    }
    return 0;
}

/// The Python thread state that a thread Python did not make keeps from its first
/// notification to its end. The thread's end hands it over for deletion (its
/// thread cannot wait for the interpreter lock there: whoever holds it may be
/// waiting for this thread's end); once the interpreter's exit has begun it is
/// left to the interpreter, which deletes every thread state itself.
struct KeptThreadState
{
    PyThreadState *state = nullptr;

    ~KeptThreadState()
    {
        if (!state || InterpreterExit::begun())
            return;
        {
            std::lock_guard<std::mutex> lock(endedStates().mutex);
            endedStates().states.push_back(state);
            gAnyEndedState.store(true);
        }
        Py_AddPendingCall(&deleteEndedThreadStates, nullptr);
    }
};

thread_local KeptThreadState tKeptState;

} // namespace

PyObject *findNotificationOverride(PyObject *self, const char *method, PyTypeObject *baseClass)
{
    // The names of the notification methods, made Python strings once; read and
    // filled under the interpreter lock.
    // Filled only once the name is made: no reference into the map is held
    // across a call into Python.
    static auto *const names = new std::unordered_map<const char *, PyObject *>();
    PyObject *name;
    const auto known = names->find(method);
    if (known != names->end())
        name = known->second;
    else
    {
        const char *separator = std::strstr(method, "::");
        name = PyUnicode_InternFromString(separator ? separator + 2 : method);
        if (!name)
            boost::python::throw_error_already_set();
        const auto added = names->emplace(method, name);
        if (!added.second)
        {
            Py_DECREF(name);
            name = added.first->second;
        }
    }
    PyObject *found = PyObject_GetAttr(self, name);
    if (!found)
    {
        PyErr_Clear();
        return nullptr;
    }
    // The listener class's own method, found when Python does not override it.
    if (PyMethod_Check(found) && PyMethod_GET_SELF(found) == self && baseClass->tp_dict &&
        PyDict_GetItemWithError(baseClass->tp_dict, name) == PyMethod_GET_FUNCTION(found))
    {
        Py_DECREF(found);
        return nullptr;
    }
    return found;
}

void callNotificationOverride(PyObject *function, std::initializer_list<PyObject *> arguments)
{
    PyObject *const *first = arguments.begin();
    PyObject *result = PyObject_Vectorcall(function, first, arguments.size(), nullptr);
    if (!result)
        boost::python::throw_error_already_set();
    Py_DECREF(result);
}

void reportMissingOverride(const CallSite &site, const char *method)
{
    try
    {
        raisePureVirtualMethodCalledError(method);
    }
    catch (const boost::python::error_already_set &)
    {
    }
    // Reported after the catch block: the report runs Python code.
    processError(site.function, site.file, site.missingLine ? site.missingLine : site.line);
    PyErr_Clear();
}

void NotificationObjects::drop(const NotificationLock &gil)
{
    try
    {
        while (mCount > 0)
        {
            PyObject *object = mObjects[--mCount];
            Py_DECREF(object);
        }
    }
    catch (...)
    {
        // Only the unwind that ends the thread comes out of a finalizer.
        if (caughtThreadEnd())
            gil.keepThreadOfPython();
        throw;
    }
}

void NotificationObjects::tooMany()
{
    throw std::length_error("a notification holds too many Python objects");
}

NotificationLock::NotificationLock()
{
    if (PyGILState_Check())
        return; // a notification delivered inside a call from Python
    PyThreadState *state = PyGILState_GetThisThreadState();
    if (state)
    {
        // Python's own thread, or a library thread that keeps the state it was
        // given at its first notification.
        PyEval_RestoreThread(state);
        mState = state;
    }
    else
    {
        PyGILState_Ensure(); // makes the state this thread keeps
        mState = tKeptState.state = PyThreadState_Get();
    }
    mPythonThread = mState != tKeptState.state;
    if (gAnyEndedState.load(std::memory_order_relaxed))
        deleteEndedThreadStates(nullptr);
}

NotificationLock::~NotificationLock()
{
    if (mState && holdsInterpreterLock())
        PyEval_SaveThread();
}

NotificationsInPython::Mark::Mark() : mEntered(!gInPythonClosed.load())
{
    // The exit closes while holding the interpreter lock, as a notification
    // makes its mark: a notification either is counted or sees the closing.
    if (!mEntered)
        return;
    gInPython.fetch_add(1);
    ++tInPython;
}

NotificationsInPython::Mark::~Mark()
{
    if (!mEntered)
        return;
    --tInPython;
    gInPython.fetch_sub(1);
    if (gDraining.load())
    {
        std::lock_guard<std::mutex> lock(exitWait().mutex);
        exitWait().done.notify_all();
    }
}

void NotificationsInPython::closeAndDrain(double timeoutSeconds)
{
    GILReleaseIfHeld unlocked; // declared first: the lock comes back after the mutex is unlocked
    std::unique_lock<std::mutex> lock(exitWait().mutex);
    gInPythonClosed.store(true);
    gDraining.store(true);
    // Notifications of this very thread (an exit begun inside one) cannot end first.
    const long own = tInPython;
    auto done = [own] { return gInPython.load() <= own; };
    if (!done())
    {
        unlocked.release();
        exitWait().done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), done);
    }
    lock.unlock();
    unlocked.takeBack();
    // The states of library threads that ended before now; later ones are left
    // to the interpreter's own clearing.
    if (holdsInterpreterLock())
        deleteEndedThreadStates(nullptr);
}

APythonCallback::EventSync::EventSync(APythonCallback &gate) : mGate(gate), mOuter(tInnermostMark)
{
    mGate.mState.fetch_add(1);
    tInnermostMark = this;
}

APythonCallback::EventSync::~EventSync()
{
    tInnermostMark = mOuter;
    // The gate is not touched after this decrement: a waiter that sees it may
    // return and let the gate be destroyed at once.
    if (mGate.mState.fetch_sub(1) >= kWaiter)
    {
        std::lock_guard<std::mutex> lock(unsubscribers().mutex);
        unsubscribers().done.notify_all();
    }
}

namespace {

/// An unsubscriber waiting in endWork(): the gate it waits for and the
/// notifications its thread is inside of (stable while it waits). Listed in
/// waiters() under the waits' mutex.
struct Waiter
{
    const APythonCallback *gate;
    const APythonCallback::EventSync *marks;
};

std::vector<const Waiter *> &waiters()
{
    static auto *const list = new std::vector<const Waiter *>();
    return *list;
}

} // namespace

long APythonCallback::marksOf(const EventSync *innermost) const
{
    long count = 0;
    for (const EventSync *mark = innermost; mark; mark = mark->mOuter)
        count += &mark->mGate == this;
    return count;
}

long APythonCallback::unendingFor(const EventSync *own) const
{
    if (!own)
        return 0; // a thread in no notification: nobody waits for it
    // The waiters that cannot end before `own`'s thread does: those that wait for
    // one of its notifications, and then those that wait for one of theirs.
    std::vector<const EventSync *> ring{own};
    std::vector<bool> inRing(waiters().size(), false);
    for (bool grew = true; grew;)
    {
        grew = false;
        for (std::size_t i = 0; i < waiters().size(); ++i)
        {
            const Waiter *other = waiters()[i];
            if (inRing[i] || other->marks == own || !other->marks)
                continue;
            for (const EventSync *marks : ring)
            {
                if (other->gate->marksOf(marks) > 0)
                {
                    inRing[i] = grew = true;
                    ring.push_back(other->marks);
                    break;
                }
            }
        }
    }
    // Their notifications of this gate, and the calling thread's own.
    long count = 0;
    for (const EventSync *marks : ring)
        count += marksOf(marks);
    return count;
}

void APythonCallback::endWork()
{
    mStop.store(true);
    // Once the exit has begun, a notification still in flight may never end:
    // the exit ends its thread or keeps it where it stands (a thread ended
    // inside a call of the module waits there for the process to end), and a
    // notification that blocks is waited for only so long. Nothing is waited
    // for then: the closed gate lets no notification into Python again, and
    // each notification in flight holds the listener object, and so this gate,
    // for as long as it runs (for good, on a thread that never ends it).
    if (InterpreterExit::begun())
        return;
    const Waiter self{this, tInnermostMark};

    GILReleaseIfHeld unlocked; // declared first: the lock comes back after the mutex is unlocked
    WaitRoom &room = unsubscribers();
    std::unique_lock<std::mutex> lock(room.mutex);
    waiters().push_back(&self);
    room.done.notify_all(); // a waiter may wait for exactly the notifications of this thread
    mState.fetch_add(kWaiter);
    auto done = [&] { return (mState.load() & kInCallMask) <= unendingFor(self.marks); };
    if (!done())
    {
        unlocked.release();
        room.done.wait(lock, done);
    }
    mState.fetch_sub(kWaiter);
    waiters().erase(std::find(waiters().begin(), waiters().end(), &self));
    room.done.notify_all();
}

} // namespace python
} // namespace tavrix2
