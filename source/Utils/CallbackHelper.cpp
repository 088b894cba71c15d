#include "Utils/CallbackHelper.h"

#include "Utils/CallPolicies.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrix2 {
namespace python {

namespace {

// The innermost in-flight mark of the calling thread; each mark links to the one
// made before it, so a thread knows the notifications it is inside of.
thread_local const APythonCallback::EventSync *tInnermostMark = nullptr;

// The unsubscribers' waits, of every gate: they are rare, and one waiter may
// depend on several gates (the notifications its own thread is inside of).
std::mutex gWaitMutex;
std::condition_variable gWaitDone;

// The notifications in Python: all threads', and the calling thread's own.
std::mutex gInPythonMutex;
std::condition_variable gInPythonDone;
long gInPython = 0;
bool gInPythonClosed = false;
thread_local long tInPython = 0;

} // namespace

NotificationsInPython::Mark::Mark()
{
    std::lock_guard<std::mutex> lock(gInPythonMutex);
    mEntered = !gInPythonClosed;
    if (mEntered)
    {
        ++gInPython;
        ++tInPython;
    }
}

NotificationsInPython::Mark::~Mark()
{
    if (!mEntered)
        return;
    std::lock_guard<std::mutex> lock(gInPythonMutex);
    --gInPython;
    --tInPython;
    gInPythonDone.notify_all();
}

void NotificationsInPython::closeAndDrain(double timeoutSeconds)
{
    GILReleaseIfHeld unlocked; // declared first: the lock comes back after the mutex is unlocked
    std::unique_lock<std::mutex> lock(gInPythonMutex);
    gInPythonClosed = true;
    // Notifications of this very thread (an exit begun inside one) cannot end first.
    auto done = [] { return gInPython <= tInPython; };
    if (done())
        return;
    unlocked.release();
    gInPythonDone.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), done);
}

APythonCallback::EventSync::EventSync(APythonCallback &gate) : mGate(gate), mOuter(tInnermostMark)
{
    mGate.mState.fetch_add(1);
    tInnermostMark = this;
}

APythonCallback::EventSync::~EventSync()
{
    tInnermostMark = mOuter;
    // The gate is not touched after this decrement: a waiter that sees it may
    // return and let the gate be destroyed at once.
    if (mGate.mState.fetch_sub(1) >= kWaiter)
    {
        std::lock_guard<std::mutex> lock(gWaitMutex);
        gWaitDone.notify_all();
    }
}

void APythonCallback::endWork()
{
    mStop.store(true);
    // An unsubscribe made from inside notifications (of any listener) parks them
    // while it waits: other unsubscribers from inside notifications do not wait
    // for them, for they cannot end before this wait does. This one waits only
    // for notifications that are not parked, its own among the parked ones.
    const bool inNotification = tInnermostMark != nullptr;

    GILReleaseIfHeld unlocked; // declared first: the lock comes back after gWaitMutex is unlocked
    std::unique_lock<std::mutex> lock(gWaitMutex);
    for (const EventSync *mark = tInnermostMark; mark; mark = mark->mOuter)
        ++mark->mGate.mParked;
    if (inNotification)
        gWaitDone.notify_all(); // a waiter may have been waiting for exactly these
    mState.fetch_add(kWaiter);
    auto done = [&] {
        const long inCall = mState.load() & kInCallMask;
        return inCall == (inNotification ? mParked : 0);
    };
    if (!done())
    {
        unlocked.release();
        gWaitDone.wait(lock, done);
    }
    mState.fetch_sub(kWaiter);
    for (const EventSync *mark = tInnermostMark; mark; mark = mark->mOuter)
        --mark->mGate.mParked;
}

} // namespace python
} // namespace tavrix2
