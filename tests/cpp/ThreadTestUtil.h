#pragma once

// Synchronisation helpers of the tests that run real threads next to the
// embedded interpreter.

#include <Python.h>
#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "PythonTest.h"
#include "Utils/CallPolicies.h"
#include "Utils/Util.h"

namespace roviveve_test {

/// Long enough for anything that must happen; a test that waits this long failed.
constexpr std::chrono::milliseconds kLongWait{20000};
/// How long a test waits for something that must not happen.
constexpr std::chrono::milliseconds kShortWait{300};

/// A one-shot flag that threads wait for. Waiting does not touch the interpreter
/// lock: release it around the wait when the setter needs it.
class Event
{
public:
    void set()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSet = true;
        mCondition.notify_all();
    }

    bool wait(std::chrono::milliseconds timeout = kLongWait)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, timeout, [this] { return mSet; });
    }

    bool isSet()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSet;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mSet = false;
};

/// Waits for the event with the interpreter lock released (when held).
inline bool waitReleasingGIL(Event &event, std::chrono::milliseconds timeout = kLongWait)
{
    tavrix2::python::GILReleaseIfHeld unlocked;
    unlocked.release();
    return event.wait(timeout);
}

/// Joins the thread with the interpreter lock released (when held).
inline void joinReleasingGIL(std::thread &thread)
{
    tavrix2::python::GILReleaseIfHeld unlocked;
    unlocked.release();
    thread.join();
}

/// A thread that is joined, with the interpreter lock released, when it goes out
/// of scope (also when a failing test leaves early).
class JoiningThread
{
public:
    JoiningThread() = default;
    template <class F>
    explicit JoiningThread(F &&body) : mThread(std::forward<F>(body))
    {
    }
    JoiningThread(JoiningThread &&) = default;
    JoiningThread &operator=(JoiningThread &&) = default;
    ~JoiningThread() { join(); }

    void join()
    {
        if (mThread.joinable())
            joinReleasingGIL(mThread);
    }

private:
    std::thread mThread;
};

/// Runs Python source in the namespace dict on any thread, taking the interpreter
/// lock itself; a Python error fails the test (with its text) and is cleared. The
/// namespace is borrowed: the caller keeps it alive while the thread runs.
inline bool runPython(PyObject *namespaceDict, const std::string &code)
{
    tavrix2::python::GILSafety gil;
    try
    {
        // An object, not a dict: dict(handle) would run in a copy.
        boost::python::object ns{boost::python::handle<>(boost::python::borrowed(namespaceDict))};
        boost::python::exec(code.c_str(), ns, ns);
        return true;
    }
    catch (const boost::python::error_already_set &)
    {
        ADD_FAILURE() << "Python error: " << takePythonError() << "\nin:\n" << code;
        return false;
    }
}

/// Evaluates a Python expression in the namespace (the caller holds the lock); a
/// Python error fails the test and gives T().
template <class T>
T evalPython(const boost::python::dict &ns, const std::string &expression)
{
    try
    {
        return boost::python::extract<T>(boost::python::eval(expression.c_str(), ns, ns))();
    }
    catch (const boost::python::error_already_set &)
    {
        ADD_FAILURE() << "Python error: " << takePythonError() << "\nin: " << expression;
        return T();
    }
}

} // namespace roviveve_test
