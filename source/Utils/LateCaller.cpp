#include "Utils/LateCaller.h"

#include <Python.h>
#include <boost/python.hpp>

#include <atomic>
#include <chrono>
#include <unistd.h>

#include "registration.h"
#include "Utils/CallPolicies.h"
#include "Utils/CallbackHelper.h"
#include "Utils/ErrUtils.h"

namespace tavrix2 {
namespace python {

namespace {

// The worker whose thread is the calling thread, if any.
thread_local const LateCaller *tRunningWorker = nullptr;

// The module's worker once made; read by the exit hook.
std::atomic<LateCaller *> gInstance{nullptr};

// How long the interpreter's exit waits in all for notifications that run Python
// code on library threads and for the deferred-call worker's running call.
const double kExitWaitSeconds = 10.0;

// Set when the exit hook is called: the interpreter runs its atexit handlers.
std::atomic<bool> gExitHandlersCalled{false};

void stopAtExit()
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(kExitWaitSeconds));
    // From now on no notification enters Python.
    InterpreterExit::begin();
    try
    {
        NotificationsInPython::closeAndDrain(kExitWaitSeconds);
    }
    catch (...)
    {
        reportCurrentException("stopAtExit", __FILE__, __LINE__);
    }
    if (LateCaller *instance = gInstance.load())
    {
        try
        {
            instance->finalizeBy(deadline);
        }
        catch (...)
        {
            reportCurrentException("stopAtExit", __FILE__, __LINE__);
        }
    }
}

// The atexit hook only notes that the handlers run: it may run before handlers
// registered ahead of the module's import, which still use the module. The work
// is done when the interpreter lets go of its handlers, after calling all of them
// and before it finalizes (exitHandlersDone).
PyObject *exitHandlersCalled(PyObject *, PyObject *)
{
    gExitHandlersCalled.store(true);
    Py_RETURN_NONE;
}

PyMethodDef gExitHook = {"stop_worker_at_exit", exitHandlersCalled, METH_NOARGS, nullptr};

// The destructor of the hook's capsule: the hook is dropped. Only after it was
// called is this the interpreter's exit (not an atexit.unregister).
void exitHandlersDone(PyObject *)
{
    if (!gExitHandlersCalled.exchange(false))
        return;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    stopAtExit();
    PyErr_Restore(type, value, traceback);
}

char gExitHookMark;

} // namespace

LateCaller &LateCaller::getInstance()
{
    // Made once, on first use, and never destroyed: at process exit a worker still
    // running (its interpreter never told it to stop) must not be torn down under
    // its call, nor joined while that call may wait for a lock that never comes.
    static LateCaller *const instance = [] {
        auto *made = new LateCaller();
        gInstance.store(made);
        return made;
    }();
    return *instance;
}

LateCaller::LateCaller() : LateCaller(nullptr) {}

LateCaller::LateCaller(std::function<void()> beforeEnd)
    : mProcess(getpid()), mBeforeEnd(std::move(beforeEnd)), mThread(&LateCaller::run, this)
{
}

LateCaller::~LateCaller()
{
    finalize();
    if (mThread.joinable())
        mThread.detach(); // destroyed by its own worker (or in a forked child)
}

void LateCaller::callLater(const std::function<void()> &call)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStop)
            return; // never runs: the caller's copy releases what it captured
        mQueue.push_back(call);
    }
    mCondition.notify_all();
}

void LateCaller::finalize() { stop(nullptr); }

void LateCaller::finalizeBy(std::chrono::steady_clock::time_point deadline) { stop(&deadline); }

void LateCaller::stop(const std::chrono::steady_clock::time_point *deadline)
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
        dropped.swap(mQueue);
    }
    mCondition.notify_all();
    dropped.clear(); // releases what the dropped calls captured, holding no lock

    if (tRunningWorker == this || getpid() != mProcess)
        return;
    GILReleaseIfHeld unlocked; // declared first: the lock comes back after mJoinMutex is unlocked
    unlocked.release();        // the running call may be waiting for it
    std::lock_guard<std::mutex> join(mJoinMutex);
    if ((mAbandoned && !deadline) || !mThread.joinable())
        return;
    if (deadline)
    {
        // A worker in no call ends as soon as it sees the stop: joined whatever
        // the deadline. One in a call is waited for until the deadline only.
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mCondition.wait_until(lock, *deadline, [this] { return mEnded || !mInCall; }))
        {
            mAbandoned = true;
            return;
        }
    }
    mThread.join();
}

void LateCaller::run()
{
    tRunningWorker = this;
    // Marks the end of the thread also when the interpreter ends it in a call.
    struct Ended
    {
        LateCaller &worker;
        ~Ended()
        {
            {
                std::lock_guard<std::mutex> lock(worker.mMutex);
                worker.mEnded = true;
            }
            worker.mCondition.notify_all();
        }
    };
    Ended ended{*this}; // before the lock: it locks the mutex itself
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;)
    {
        mCondition.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
        {
            if (mBeforeEnd)
            {
                lock.unlock();
                mBeforeEnd();
            }
            return;
        }
        std::function<void()> call = std::move(mQueue.front());
        mQueue.pop_front();
        mInCall = true;
        lock.unlock();
        try
        {
            call();
        }
        catch (...)
        {
            if (caughtThreadEnd())
                throw; // the thread is being ended: let it go
            reportCurrentException("run", __FILE__, __LINE__);
        }
        call = nullptr; // releases what the call captured, holding no lock
        lock.lock();
        mInCall = false;
        mCondition.notify_all(); // an exit may wait for the call's end
    }
}

void registerLateCallerExitHook()
{
    PyObject *capsule = PyCapsule_New(&gExitHookMark, "roviveve.exit_hook", &exitHandlersDone);
    if (!capsule)
        boost::python::throw_error_already_set();
    // The hook holds the capsule: the only reference to the hook is the one the
    // atexit module keeps, so the capsule goes when that module lets go of it.
    PyObject *function = PyCFunction_NewEx(&gExitHook, capsule, nullptr);
    Py_DECREF(capsule);
    boost::python::object hook{boost::python::handle<>(function)};
    boost::python::import("atexit").attr("register")(hook);
}

} // namespace python
} // namespace tavrix2
