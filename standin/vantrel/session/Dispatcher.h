#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace standin {

/// One thread that runs the tasks posted to it one at a time, in order. Every
/// callback of a session is delivered by its dispatcher, never by the thread that
/// called into the library. Nothing here waits for the thread except waitIdle,
/// which only the test controls use.
class Dispatcher : public std::enable_shared_from_this<Dispatcher>
{
public:
    using Task = std::function<void()>;

    /// A running dispatcher. Its thread keeps it alive until stop().
    static std::shared_ptr<Dispatcher> start();
    ~Dispatcher();

    /// Queues `task`; false (and the task dropped) once stopped.
    bool post(Task task);

    /// Drops the queued tasks unrun and lets the thread end after the task in
    /// progress, if any; returns at once. Also from the dispatcher's own thread.
    void stop();

    /// Takes no more tasks, runs those queued (a hold no longer delays them) and
    /// then lets the thread end; returns at once. Each queued task thus still runs
    /// once, so that what it was to report is reported.
    void finish();

    /// Waits until no task runs and none is queued (or the dispatcher is stopped
    /// and its last task has finished). False on time-out, and at once when
    /// called on the dispatcher's own thread.
    bool waitIdle(std::chrono::milliseconds timeout);

    /// While held, queued tasks wait (the one in progress finishes).
    void hold(bool held);

    /// The tasks queued, not yet started.
    std::size_t queued() const;

    bool onDispatcherThread() const;
    /// True on the thread of any dispatcher: inside a callback of the library.
    static bool onAnyDispatcherThread();
    /// The thread's pthread id (what Python's threading.get_ident() reports on it).
    unsigned long nativeThreadId() const { return mNativeId; }

private:
    Dispatcher() = default;
    void run();

    mutable std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mIdle;
    std::deque<Task> mQueue;
    bool mRunning = false;
    bool mStopped = false; ///< no more tasks are taken
    bool mHeld = false;
    std::thread mThread;
    std::thread::id mThreadId;
    unsigned long mNativeId = 0;
};

} // namespace standin
