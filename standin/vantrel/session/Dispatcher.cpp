#include "Dispatcher.h"

#include <pthread.h>

#include "../server/Support.h"

namespace standin {

namespace {

// Set on every dispatcher's thread: everything it runs is a callback.
thread_local bool tDispatching = false;

} // namespace

bool Dispatcher::onAnyDispatcherThread()
{
    return tDispatching;
}

std::shared_ptr<Dispatcher> Dispatcher::start()
{
    std::shared_ptr<Dispatcher> dispatcher(new Dispatcher());
    std::lock_guard<std::mutex> lock(dispatcher->mMutex);
    dispatcher->mThread = std::thread([self = dispatcher] { self->run(); });
    dispatcher->mThreadId = dispatcher->mThread.get_id();
    dispatcher->mNativeId = static_cast<unsigned long>(dispatcher->mThread.native_handle());
    return dispatcher;
}

Dispatcher::~Dispatcher()
{
    // The last reference is the thread's own, dropped as it ends; a thread that
    // was never stopped cannot get here.
    if (mThread.joinable())
        mThread.detach();
}

bool Dispatcher::post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopped)
            return false; // `task` dies on return, outside the lock
        mQueue.push_back(std::move(task));
    }
    mWork.notify_one();
    return true;
}

void Dispatcher::stop()
{
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopped)
            return;
        mStopped = true;
        dropped.swap(mQueue);
        if (mThread.joinable())
            mThread.detach();
    }
    mWork.notify_all();
    mIdle.notify_all();
    // The dropped tasks release what they hold here, with no lock held.
}

void Dispatcher::finish()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopped)
            return;
        mStopped = true;
        if (mThread.joinable())
            mThread.detach();
    }
    mWork.notify_all();
    mIdle.notify_all();
}

bool Dispatcher::waitIdle(std::chrono::milliseconds timeout)
{
    if (onDispatcherThread())
        return false;
    std::unique_lock<std::mutex> lock(mMutex);
    return mIdle.wait_for(lock, timeout, [this] { return !mRunning && mQueue.empty(); });
}

void Dispatcher::hold(bool held)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld = held;
    }
    mWork.notify_all();
}

std::size_t Dispatcher::queued() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue.size();
}

bool Dispatcher::onDispatcherThread() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::this_thread::get_id() == mThreadId;
}

void Dispatcher::run()
{
    tDispatching = true;
    {
        // Wait until start() has recorded who we are.
        std::lock_guard<std::mutex> lock(mMutex);
    }
    for (;;)
    {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // Once stopped, what is left in the queue runs held or not.
            mWork.wait(lock, [this] { return mQueue.empty() ? mStopped : !mHeld || mStopped; });
            if (mQueue.empty())
                break;
            task = std::move(mQueue.front());
            mQueue.pop_front();
            mRunning = true;
        }
        try
        {
            task();
        }
        catch (...)
        {
            if (threadEnding())
                throw; // the thread is being ended (a caller's runtime shuts down): let it go
            // A task never lets anything out; should one, the session goes on.
        }
        task = nullptr; // what the task held goes before the dispatcher counts as idle
        bool idle;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRunning = false;
            idle = mQueue.empty();
        }
        // Waiters wait for idleness: no need to wake them between two tasks.
        if (idle)
            mIdle.notify_all();
    }
}

} // namespace standin
