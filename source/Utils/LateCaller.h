#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavrix2 {
namespace python {

/// Runs calls later on one worker thread of its own, one at a time, in the order
/// they were queued, without the interpreter lock (a call that touches Python takes
/// it itself). A queued call owns what it captured: capture references in owners
/// that release them when destroyed without touching Python (a std::function
/// needs copyable captures: for example std::shared_ptr<T>(object,
/// AutoReleaseCaller<T>()) over a reference taken before queueing), so a call
/// dropped unrun releases them too.
class LateCaller
{
public:
    /// The module's worker. The first use starts its thread, exactly once even when
    /// several threads come first at once; it is stopped by finalize(), or at
    /// interpreter exit by the hook that registerLateCallerExitHook()
    /// (registration.h) installs. If the thread
    /// cannot be created, std::system_error leaves and the next use tries again.
    static LateCaller &getInstance();

    /// Starts a worker of its own (the module uses only getInstance()).
    LateCaller();
    /// The same, whose thread, once told to stop, runs `beforeEnd` (holding no
    /// lock) before it ends: a test holds it there, slow to end.
    explicit LateCaller(std::function<void()> beforeEnd);
    /// finalize().
    ~LateCaller();
    LateCaller(const LateCaller &) = delete;
    LateCaller &operator=(const LateCaller &) = delete;

    /// Queues a copy of the call and returns at once. After finalize() the call is
    /// not queued and never runs. A call that throws is reported on standard error
    /// and the worker goes on.
    void callLater(const std::function<void()> &call);

    /// Stops the worker for good: drops the queued calls unrun, waits (with the
    /// interpreter lock released) for the running call and the thread's end. Any
    /// number of threads may call it, also at once. Called by a queued call, on the
    /// worker itself, it returns at once and the worker ends after that call. In a
    /// forked child, which has no worker thread, it waits for nothing.
    void finalize();

    /// finalize() for the interpreter's exit: waits for the running call and the
    /// thread's end only until `deadline`. A worker still in its call then is
    /// left to it: finalize() no longer waits for it (the process ends under
    /// it); only another finalizeBy() does, again until its deadline. A worker
    /// in no call is joined whatever the deadline: told to stop, it ends at once.
    void finalizeBy(std::chrono::steady_clock::time_point deadline);

private:
    void run();
    void stop(const std::chrono::steady_clock::time_point *deadline);

    std::mutex mMutex; // guards mQueue and mStop
    std::condition_variable mCondition;
    std::deque<std::function<void()>> mQueue;
    bool mStop = false;
    bool mEnded = false;     // the thread left run(); guarded by mMutex
    bool mInCall = false;    // the thread runs a call; guarded by mMutex
    bool mAbandoned = false; // an exit stopped waiting for it; guarded by mJoinMutex
    std::mutex mJoinMutex; // one finalize() joins; the others wait for it
    const int mProcess;    // the process that owns the thread (not a forked child)
    const std::function<void()> mBeforeEnd; // run by the thread once told to stop, if set
    std::thread mThread;   // last: started once everything it uses exists
};

} // namespace python
} // namespace tavrix2
