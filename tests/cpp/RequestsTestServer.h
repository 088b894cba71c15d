#pragma once

// A stand-in server for the request side with a dispatcher thread of its own, for
// tests that do without a session.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "../../standin/vantrel/RequestsServer.h"

namespace roviveve_test {

/// A server with a dispatcher thread of its own.
class TestServer : public standin::requests::RequestsServer
{
public:
    TestServer() : mThread([this] { run(); }) {}
    ~TestServer() override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }

    void post(std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_all();
    }
    bool isConnected() override { return connected; }
    IK4VTimeframeCollection *timeframes() override { return nullptr; }
    std::string timeframeId(IK4VTimeframe *timeframe) override
    {
        return timeframe == knownTimeframe() ? "m1" : "";
    }
    static IK4VTimeframe *knownTimeframe()
    {
        static int anchor;
        return reinterpret_cast<IK4VTimeframe *>(&anchor);
    }

    /// Waits until every task posted so far has run.
    bool waitIdle()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mIdle.wait_for(lock, std::chrono::seconds(10),
                              [this] { return mTasks.empty() && !mBusy; });
    }

    std::atomic<bool> connected{true};

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake.wait(lock, [this] { return mStop || !mTasks.empty(); });
            if (mStop)
                return;
            std::function<void()> task = std::move(mTasks.front());
            mTasks.pop_front();
            mBusy = true;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            mBusy = false;
            mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<std::function<void()>> mTasks;
    bool mBusy = false;
    bool mStop = false;
    std::thread mThread;
};

} // namespace roviveve_test
