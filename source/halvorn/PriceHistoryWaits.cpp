/*
 * Implements the blocking waits declared in PriceHistoryWaits.h. Library threads call the listener
 * methods, which use OneShotSignal::fire to store the outcome under the mutex and raise the flag.
 * The Python-side caller blocks in wait with the interpreter lock released, then reads the stored
 * values with read. The reference helpers hold and share keep the counts balanced between the
 * stored AutoRelease values and the pointers handed to callers.
 */
#include "halvorn/PriceHistoryWaits.h"

#include "Utils/CallPolicies.h"

namespace tavrix2 {
namespace python {

namespace {

/// A new owned reference on a borrowed object (null stays null).
template <class T>
AutoRelease<T> hold(T *object)
{
    // The extra addRef pairs with the release that the AutoRelease owns, so the library's own
    // reference on the borrowed object is left alone.
    if (object)
        object->addRef();
    return AutoRelease<T>(object);
}

/// One more reference on a held object for the caller (null stays null).
template <class T>
T *share(const AutoRelease<T> &held)
{
    // The caller receives its own reference and must release it. The stored one stays with the
    // listener.
    if (held)
        held->addRef();
    return held.get();
}

} // namespace

void OneShotSignal::wait()
{
    // The interpreter lock first, then the mutex; back in the reverse order.
    GILReleaseIfHeld unlocked;
    // The lock is released explicitly here. Because unlocked is declared before lock, the mutex is
    // destroyed first and the interpreter lock is retaken only after it.
    unlocked.release();
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate covers spurious wakeups and a fire that happened before wait was reached.
    mCondition.wait(lock, [this] { return mFired.load(); });
}

// --- download --------------------------------------------------------------------

void PriceHistoryListener::onRequestCompleted(halvorn::IPriceHistoryCommunicatorRequest *request,
                                              halvorn::IPriceHistoryCommunicatorResponse *response)
{
    // The communicator tells every listener about every request, so outcomes of other requests are
    // ignored and do not raise the flag.
    if (request != mRequest)
        return;
    // The replaced response is moved into previous, which is destroyed only when this method
    // returns, after fire has unlocked the mutex. Its release therefore never runs under the lock.
    AutoRelease<halvorn::IPriceHistoryCommunicatorResponse> previous;
    mSignal.fire([&] {
        previous = std::move(mResponse);
        mResponse = hold(response);
    });
}

void PriceHistoryListener::onRequestFailed(halvorn::IPriceHistoryCommunicatorRequest *request, halvorn::IError *error)
{
    if (request != mRequest)
        return;
    AutoRelease<halvorn::IError> previous;
    mSignal.fire([&] {
        previous = std::move(mError);
        mError = hold(error);
    });
}

void PriceHistoryListener::onRequestCancelled(halvorn::IPriceHistoryCommunicatorRequest *request)
{
    if (request != mRequest)
        return;
    // Only the flag changes; a response or error stored earlier stays readable.
    mSignal.fire([&] { mCanceled = true; });
}

bool PriceHistoryListener::isCanceled()
{
    return mSignal.read([&] { return mCanceled; });
}

halvorn::IError *PriceHistoryListener::getError()
{
    // Returns null if no failure was stored; otherwise the caller owns one new reference.
    return mSignal.read([&] { return share(mError); });
}

halvorn::IPriceHistoryCommunicatorResponse *PriceHistoryListener::getResponse()
{
    // Same rule as getError: null before a completion, otherwise one reference for the caller.
    return mSignal.read([&] { return share(mResponse); });
}

// --- instrument update ---------------------------------------------------------------

void InstrumentsUpdateCallback::onTaskFailed(dorlinth::IUpdateInstrumentsTask *, dorlinth::IError *error)
{
    // Same deferred release as in the request listener, keeping the old error's release outside
    // the mutex.
    AutoRelease<dorlinth::IError> previous;
    mSignal.fire([&] {
        previous = std::move(mError);
        mError = hold(error);
        mOutcome = Outcome::Failed;
    });
}

void InstrumentsUpdateCallback::onTaskCompleted(dorlinth::IUpdateInstrumentsTask *)
{
    // The outcome is overwritten, so after several reports getOutcome returns the last one.
    mSignal.fire([&] { mOutcome = Outcome::Completed; });
}

void InstrumentsUpdateCallback::onTaskCanceled(dorlinth::IUpdateInstrumentsTask *)
{
    mSignal.fire([&] { mOutcome = Outcome::Canceled; });
}

InstrumentsUpdateCallback::Outcome InstrumentsUpdateCallback::getOutcome()
{
    return mSignal.read([&] { return mOutcome; });
}

// Null unless onTaskFailed stored an error; otherwise the caller owns one new reference.
dorlinth::IError *InstrumentsUpdateCallback::getError()
{
    return mSignal.read([&] { return share(mError); });
}

} // namespace python
} // namespace tavrix2
