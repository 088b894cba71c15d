#include "Utils/LateCaller.h"

#include <Python.h>
#include <boost/python.hpp>

#include <atomic>
#include <cxxabi.h>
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

// How long the interpreter's exit waits for notifications that run Python code on
// library threads.
const double kNotificationsDrainSeconds = 10.0;

PyObject *stopWorkerAtExit(PyObject *, PyObject *)
{
    // From now on only this thread may take the interpreter lock.
    InterpreterExit::begin();
    try
    {
        NotificationsInPython::closeAndDrain(kNotificationsDrainSeconds);
    }
    catch (...)
    {
        reportCurrentException("stopWorkerAtExit", __FILE__, __LINE__);
    }
    if (LateCaller *instance = gInstance.load())
    {
        try
        {
            instance->finalize();
        }
        catch (...)
        {
            reportCurrentException("stopWorkerAtExit", __FILE__, __LINE__);
        }
    }
    Py_RETURN_NONE;
}

PyMethodDef gStopWorkerAtExit = {"stop_worker_at_exit", stopWorkerAtExit, METH_NOARGS, nullptr};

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

LateCaller::LateCaller() : mProcess(getpid()), mThread(&LateCaller::run, this) {}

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

void LateCaller::finalize()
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
    if (mThread.joinable())
        mThread.join();
}

void LateCaller::run()
{
    tRunningWorker = this;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;)
    {
        mCondition.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
            return;
        std::function<void()> call = std::move(mQueue.front());
        mQueue.pop_front();
        lock.unlock();
        try
        {
            call();
        }
        catch (abi::__forced_unwind &)
        {
            throw;
        }
        catch (...)
        {
            reportCurrentException("run", __FILE__, __LINE__);
        }
        call = nullptr; // releases what the call captured, holding no lock
        lock.lock();
    }
}

void registerLateCallerExitHook()
{
    boost::python::object hook{
        boost::python::handle<>(PyCFunction_NewEx(&gStopWorkerAtExit, nullptr, nullptr))};
    boost::python::import("atexit").attr("register")(hook);
}

} // namespace python
} // namespace tavrix2
