#include "Utils/CallbackHelper.h"

#include "Utils/CallPolicies.h"

#include <chrono>

namespace tavrix2 {
namespace python {

namespace {

// The innermost in-flight mark of the calling thread; each mark links to the one
// made before it, so a thread can count its own notifications of a gate.
thread_local const APythonCallback::EventSync *tInnermostMark = nullptr;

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
    mGate.mInCall.fetch_add(1);
    tInnermostMark = this;
}

APythonCallback::EventSync::~EventSync()
{
    tInnermostMark = mOuter;
    // Notified under the mutex: a waiter that returns may let the gate be destroyed
    // as soon as the mutex is free.
    std::lock_guard<std::mutex> lock(mGate.mMutex);
    mGate.mInCall.fetch_sub(1);
    mGate.mCondition.notify_all();
}

long APythonCallback::ownMarks() const
{
    long count = 0;
    for (const EventSync *mark = tInnermostMark; mark; mark = mark->mOuter)
    {
        if (&mark->mGate == this)
            ++count;
    }
    return count;
}

void APythonCallback::endWork()
{
    mStop.store(true);
    // Notifications of this listener that run on this thread (it unsubscribes
    // itself from inside one) cannot end while we wait: they are not waited for.
    const long own = ownMarks();

    GILReleaseIfHeld unlocked; // declared first: the lock comes back after mMutex is unlocked
    std::unique_lock<std::mutex> lock(mMutex);
    mParked += own;
    const unsigned long release = mParkedRelease;
    // A plain unsubscriber waits until nothing is in flight. One that runs inside a
    // notification of this listener waits until every notification in flight is,
    // like its own, parked in endWork: waiting longer would wait for each other.
    auto done = [&] {
        if (own == 0)
            return mInCall.load() == 0;
        return mInCall.load() == mParked || mParkedRelease != release;
    };
    if (!done())
    {
        unlocked.release();
        mCondition.wait(lock, done);
    }
    if (own > 0 && mParkedRelease == release)
    {
        // Let the other parked waiters go too, whatever the count is when they wake.
        ++mParkedRelease;
        mCondition.notify_all();
    }
    mParked -= own;
}

} // namespace python
} // namespace tavrix2
