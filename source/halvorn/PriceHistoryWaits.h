#pragma once

// The one-shot wait objects behind the blocking calls of the price history:
// the download of get_history and the instrument update behind a per-instrument
// timeframe collection. The library calls them on its own threads; the caller
// waits for them with the interpreter lock released.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <dorlinth/IDorlinth.h>
#include <halvorn/IPriceHistoryCommunicator.h>

#include "Utils/AutoRelease.h"
#include "Utils/TK4VThreadSafeAddRefImpl.h"

namespace tavrix2 {
namespace python {

/// A flag that a library thread raises once and a caller waits for. The caller
/// gives up the interpreter lock (when it holds it) before it takes the mutex and
/// takes the lock back only after the mutex is unlocked, so a library thread that
/// needs the interpreter lock while it raises nothing can never deadlock with it.
class OneShotSignal
{
public:
    /// Runs `change()` and raises the flag under the mutex, then wakes the waiter.
    template <class F>
    void fire(F change)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            change();
            mFired.store(true);
        }
        mCondition.notify_all();
    }

    /// Returns once the flag is up; no time-out.
    void wait();

    bool fired() const { return mFired.load(); }

    /// Runs `read()` under the mutex (after the wait: what the callbacks stored).
    template <class F>
    auto read(F read) -> decltype(read())
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return read();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mFired{false};
};

/// The wait of one get_history: ends with the outcome of its own request only
/// (other requests of the communicator end in other waits).
class PriceHistoryListener : public TK4V2ThreadSafeAddRefImpl<halvorn::IPriceHistoryCommunicatorListener>
{
public:
    /// `request` identifies the outcome waited for; no reference is kept.
    explicit PriceHistoryListener(const halvorn::IPriceHistoryCommunicatorRequest *request) : mRequest(request) {}

    void onRequestCompleted(halvorn::IPriceHistoryCommunicatorRequest *request,
                            halvorn::IPriceHistoryCommunicatorResponse *response) override;
    void onRequestFailed(halvorn::IPriceHistoryCommunicatorRequest *request, halvorn::IError *error) override;
    void onRequestCancelled(halvorn::IPriceHistoryCommunicatorRequest *request) override;

    /// Waits for the outcome (see OneShotSignal::wait).
    void waitEvent() { mSignal.wait(); }
    bool isFired() const { return mSignal.fired(); }
    bool isCanceled();
    /// The stored error / response with one reference for the caller, or null.
    halvorn::IError *getError();
    halvorn::IPriceHistoryCommunicatorResponse *getResponse();

private:
    const halvorn::IPriceHistoryCommunicatorRequest *const mRequest;
    OneShotSignal mSignal;
    // Guarded by the signal's mutex.
    AutoRelease<halvorn::IError> mError;
    AutoRelease<halvorn::IPriceHistoryCommunicatorResponse> mResponse;
    bool mCanceled = false;
};

/// The wait of one instrument update of the quotes library.
class InstrumentsUpdateCallback : public TK4V2ThreadSafeAddRefImpl<dorlinth::IUpdateInstrumentsCallback>
{
public:
    /// How the task ended, read after the wait.
    enum class Outcome
    {
        Completed,
        Failed,
        Canceled,
    };

    void onTaskFailed(dorlinth::IUpdateInstrumentsTask *task, dorlinth::IError *error) override;
    void onTaskCompleted(dorlinth::IUpdateInstrumentsTask *task) override;
    void onTaskCanceled(dorlinth::IUpdateInstrumentsTask *task) override;

    void waitEvent() { mSignal.wait(); }
    bool isFired() const { return mSignal.fired(); }
    /// The last outcome reported (Completed before any).
    Outcome getOutcome();
    /// The error of a failure with one reference for the caller, or null.
    dorlinth::IError *getError();

private:
    OneShotSignal mSignal;
    // Guarded by the signal's mutex.
    AutoRelease<dorlinth::IError> mError;
    Outcome mOutcome = Outcome::Completed;
};

} // namespace python
} // namespace tavrix2
