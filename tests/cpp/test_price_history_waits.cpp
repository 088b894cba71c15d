// The wait objects of the price history's blocking calls under callbacks that
// race with the wait, on library threads.

#include <atomic>
#include <thread>
#include <vector>

#include "CountedFake.h"
#include "PythonTest.h"
#include "ThreadTestUtil.h"
#include "Utils/AutoRelease.h"
#include "halvorn/PriceHistoryWaits.h"

using namespace roviveve_test;
using tavrix2::python::GILSafety;
using tavrix2::python::InstrumentsUpdateCallback;
using tavrix2::python::PriceHistoryListener;

namespace {

class FakeRequest : public Counted<halvorn::IPriceHistoryCommunicatorRequest>
{
public:
    const char *getInstrument() override { return "EUR/USD"; }
    double getFromDate() override { return 0.0; }
    double getToDate() override { return 0.0; }
    int getQuotesCount() override { return 0; }
    IK4VTimeframe *getTimeframe() override { return nullptr; }
};

typedef Counted<halvorn::IPriceHistoryCommunicatorResponse> FakeResponse;
typedef Counted<dorlinth::IUpdateInstrumentsTask> FakeTask;

class FakeQuotesError : public Counted<dorlinth::IError>
{
public:
    const char *getMessage() override { return "x"; }
    Code getCode() override { return Code::LoadingError; }
    int getSubCode() override { return 0; }
};

} // namespace

// The completion arrives before anyone waits, so the event is already set when waitEvent is called
// and it has to return at once instead of blocking.
TEST(PriceHistoryWaits, AnOutcomeBeforeTheWaitEndsItAtOnce)
{
    FakeRequest request;
    FakeResponse response;
    {
        AutoRelease<PriceHistoryListener> listener(new PriceHistoryListener(&request));
        listener->onRequestCompleted(&request, &response);
        // The listener takes a reference of its own on the response it keeps, which brings the
        // count from 1 to 2.
        EXPECT_EQ(response.refs, 2);
        listener->waitEvent();
        // getResponse hands out one more reference, which `got` gives back when the scope closes.
        AutoRelease<halvorn::IPriceHistoryCommunicatorResponse> got(listener->getResponse());
        EXPECT_EQ(got.get(), &response);
        EXPECT_FALSE(listener->isCanceled());
        EXPECT_EQ(listener->getError(), nullptr);
    }
    // Both the listener and `got` have let go by now, so only the test's own count of 1 is left.
    EXPECT_EQ(response.refs, 1);
}

// Callbacks for a request other than the one the listener was built with must be ignored: the
// event stays unset and no reference is taken on the foreign response.
TEST(PriceHistoryWaits, OtherRequestsNeitherEndTheWaitNorLendTheirResponse)
{
    FakeRequest mine, other;
    FakeResponse mineResponse, otherResponse;
    AutoRelease<PriceHistoryListener> listener(new PriceHistoryListener(&mine));
    listener->onRequestCompleted(&other, &otherResponse);
    listener->onRequestCancelled(&other);
    EXPECT_FALSE(listener->isFired());
    EXPECT_EQ(otherResponse.refs, 1);
    // The matching completion comes from another thread, so waitEvent really blocks until that
    // thread delivers it.
    std::thread library([&] { listener->onRequestCompleted(&mine, &mineResponse); });
    listener->waitEvent();
    library.join();
    AutoRelease<halvorn::IPriceHistoryCommunicatorResponse> got(listener->getResponse());
    EXPECT_EQ(got.get(), &mineResponse);
    EXPECT_FALSE(listener->isCanceled());
}

/// Outcomes delivered at every moment of the wait, also before it starts: the
/// wait always ends, with the outcome delivered.
TEST(PriceHistoryWaits, RacingOutcomesAlwaysEndTheWait)
{
    FakeRequest request, other;
    FakeResponse response;
    // The round count varies the timing between the waiter and the delivering thread, so the
    // delivery sometimes lands before the wait starts and sometimes during it.
    for (int round = 0; round < 2000; ++round)
    {
        AutoRelease<PriceHistoryListener> listener(new PriceHistoryListener(&request));
        // This extra count is balanced by the release at the end of the thread's body, so the
        // listener stays alive for the whole delivery whatever the timing.
        listener->addRef(); // the library thread's own
        PriceHistoryListener *raw = listener.get();
        std::thread library([&, raw, round] {
            // A foreign completion goes first and must neither end the wait nor count as the
            // outcome.
            raw->onRequestCompleted(&other, &response);
            // Every third round cancels and the rest complete; round 3 cancels, round 4 completes.
            if (round % 3 == 0)
                raw->onRequestCancelled(&request);
            else
                raw->onRequestCompleted(&request, &response);
            raw->release();
        });
        listener->waitEvent();
        // This is checked before the join, so the outcome must already be visible the moment
        // waitEvent returns.
        EXPECT_EQ(listener->isCanceled(), round % 3 == 0);
        library.join();
    }
    // After 2000 rounds of both outcomes, every reference any listener took on the response has
    // been given back.
    EXPECT_EQ(response.refs, 1);
}

TEST(InstrumentsUpdateWaits, RacingOutcomesAlwaysEndTheWait)
{
    FakeTask task;
    FakeQuotesError error;
    for (int round = 0; round < 2000; ++round)
    {
        AutoRelease<InstrumentsUpdateCallback> callback(new InstrumentsUpdateCallback());
        // round % 3 picks the delivery: 0 completes, 1 fails with an error, 2 cancels.
        std::thread library([&] {
            switch (round % 3)
            {
            case 0: callback->onTaskCompleted(&task); break;
            case 1: callback->onTaskFailed(&task, &error); break;
            default: callback->onTaskCanceled(&task); break;
            }
        });
        callback->waitEvent();
        library.join();
        // This table is in the same order as the switch above, so round % 3 indexes the outcome
        // that was delivered.
        const InstrumentsUpdateCallback::Outcome expected[] = {InstrumentsUpdateCallback::Outcome::Completed,
                                                               InstrumentsUpdateCallback::Outcome::Failed,
                                                               InstrumentsUpdateCallback::Outcome::Canceled};
        EXPECT_EQ(callback->getOutcome(), expected[round % 3]);
        // Only a failure stores an error; for the other outcomes getError gives null.
        AutoRelease<dorlinth::IError> stored(callback->getError());
        EXPECT_EQ(stored.get(), round % 3 == 1 ? &error : nullptr);
    }
    // Each callback released the error it stored, so the count is back at 1.
    EXPECT_EQ(error.refs, 1);
}

TEST(InstrumentsUpdateWaits, AFailureWithoutAnErrorIsAFailure)
{
    FakeTask task;
    AutoRelease<InstrumentsUpdateCallback> callback(new InstrumentsUpdateCallback());
    // A failure reported with a null error still counts as Failed, with no error to hand out.
    callback->onTaskFailed(&task, nullptr);
    callback->waitEvent();
    EXPECT_EQ(callback->getOutcome(), InstrumentsUpdateCallback::Outcome::Failed);
    EXPECT_EQ(callback->getError(), nullptr);
}

class PriceHistoryWaitsWithPython : public PythonTest
{
};

/// Both waits give the interpreter lock up before they wait: a library thread
/// that takes it while it delivers (a Python listener of the same communicator,
/// say) is not blocked by the waiter.
TEST_F(PriceHistoryWaitsWithPython, TheWaitsReleaseTheInterpreterLock)
{
    FakeRequest request;
    FakeResponse response;
    FakeTask task;
    AutoRelease<PriceHistoryListener> listener(new PriceHistoryListener(&request));
    AutoRelease<InstrumentsUpdateCallback> callback(new InstrumentsUpdateCallback());
    // Each delivery takes the interpreter lock through GILSafety; if either waitEvent kept the
    // lock while it waited, this thread could never deliver.
    std::thread library([&] {
        {
            GILSafety gil;
            listener->onRequestCompleted(&request, &response);
        }
        GILSafety gil;
        callback->onTaskCompleted(&task);
    });
    listener->waitEvent();
    callback->waitEvent();
    // Once the waits are over, the waiting thread holds the interpreter lock again.
    EXPECT_TRUE(PyGILState_Check());
    {
        // The join happens with the lock given up, so the library thread is never left waiting for
        // a lock the joining thread holds.
        tavrix2::python::WGILSafety unlocked;
        library.join();
    }
    EXPECT_EQ(callback->getOutcome(), InstrumentsUpdateCallback::Outcome::Completed);
}

// --- the module's own timeframe collection ---------------------------------------------

#include "halvorn/K4VTimeframeCollection.h"

namespace {

// A timeframe whose identifier is the pointer it was given, which may be null.
class FakeTimeframe : public Counted<IK4VTimeframe>
{
public:
    explicit FakeTimeframe(const char *id) : mId(id) {}
    const char *getId() override { return mId; }
    K4VTimeframeUnit getUnit() override { return K4VTimeframeUnit::Min; }
    int getQueryDepth() override { return 1; }
    int getSize() override { return 1; }

private:
    const char *mId;
};

} // namespace

TEST(K4VTimeframeCollectionTest, AnIdentifierAddedAgainMovesToTheEnd)
{
    // m1Again shares m1's identifier, and `none` has a null identifier.
    FakeTimeframe m1("m1"), h1("H1"), m1Again("m1"), none(nullptr);
    {
        AutoRelease<K4VTimeframeCollection> collection(new K4VTimeframeCollection());
        collection->add(&m1);
        collection->add(&h1);
        // A null timeframe is not added: the collection ends up with three entries.
        collection->add(nullptr);
        collection->add(&m1Again);
        collection->add(&none);
        collection->add(&none); // the same object again: still held once
        ASSERT_EQ(collection->size(), 3);
        // Adding m1Again dropped m1, so m1 is back at its own count of 1, while each timeframe
        // still held has one extra reference.
        EXPECT_EQ((std::vector<long>{m1.refs, h1.refs, m1Again.refs, none.refs}), (std::vector<long>{1, 2, 2, 2}));
        // The order is h1, m1Again, none: an identifier added again goes to the end.
        AutoRelease<IK4VTimeframe> first(collection->get(0)), second(collection->get(1)), third(collection->get(2));
        EXPECT_EQ(first.get(), &h1);
        EXPECT_EQ(second.get(), &m1Again);
        EXPECT_EQ(third.get(), &none);
        // The lookup by an empty identifier finds the timeframe whose identifier is null.
        AutoRelease<IK4VTimeframe> byId(collection->get("m1")), empty(collection->get(""));
        EXPECT_EQ(byId.get(), &m1Again);
        EXPECT_EQ(empty.get(), &none);
        // An index out of range, an unknown identifier and a null identifier all give null.
        EXPECT_EQ(collection->get(-1), nullptr);
        EXPECT_EQ(collection->get(3), nullptr);
        EXPECT_EQ(collection->get("D1"), nullptr);
        EXPECT_EQ(collection->get(static_cast<const char *>(nullptr)), nullptr);
    }
    // Destroying the collection released every timeframe it still held.
    EXPECT_EQ((std::vector<long>{m1.refs, h1.refs, m1Again.refs, none.refs}), (std::vector<long>{1, 1, 1, 1}));
}
