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

#include <gtest/gtest.h>

#include "../../standin/vantrel/requests/RequestsCommon.h"
#include "../../standin/vantrel/requests/RequestsServer.h"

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

    bool post(std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_all();
        return true;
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

    /// While held, posted tasks wait: a test can look at what a call did before
    /// the dispatcher answers it.
    void hold(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHeld = held;
        }
        mWake.notify_all();
    }

    std::atomic<bool> connected{true};

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake.wait(lock, [this] { return mStop || (!mHeld && !mTasks.empty()); });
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
    bool mHeld = false;
    bool mStop = false;
    std::thread mThread;
};

/// The request side's live objects counted when made; expectUnchanged() fails
/// the test for each kind whose count differs now.
class RequestsLedgerMark
{
public:
    RequestsLedgerMark()
    {
        using standin::requests::LiveKind;
        for (int k = 0; k < static_cast<int>(LiveKind::Count); ++k)
            mStart[k] = standin::requests::liveCount(static_cast<LiveKind>(k));
    }

    void expectUnchanged() const
    {
        using standin::requests::LiveKind;
        for (int k = 0; k < static_cast<int>(LiveKind::Count); ++k)
            EXPECT_EQ(mStart[k], standin::requests::liveCount(static_cast<LiveKind>(k)))
                << standin::requests::liveKindName(static_cast<LiveKind>(k));
    }

private:
    long mStart[static_cast<int>(standin::requests::LiveKind::Count)] = {};
};

} // namespace roviveve_test
