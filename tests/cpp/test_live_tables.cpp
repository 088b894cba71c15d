// The deferred table subscriptions and the table-manager listener's deferred
// status, over fake library objects: the order in which they reach the library
// and Python, and the helper's link to its listener while the listener goes.
// The search iterator over a table that changes under it, and a stand-in queue
// handed back while a thread waits in it.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/IK4VEventQueues.h>
#include <vantrel/IK4VTable.h>
#include <vantrel/IK4VTableManager.h>

#include "../../standin/vantrel/rows/Rows.h"
#include "../../standin/vantrel/tables/Queues.h"
#include "K4V/K4VEventQueues.h"
#include "K4V/K4VTable.h"
#include "K4V/K4VTableListeners.h"
#include "PythonTest.h"
#include "ThreadTestUtil.h"
#include "Utils/LateCaller.h"
#include "Utils/PythonPointer.h"
#include "Utils/TK4VThreadSafeAddRefImpl.h"

namespace {

namespace bp = boost::python;
using namespace roviveve_test;
using tavrix2::python::K4VTableManagerListenerHelper;
using tavrix2::python::K4VTableManagerListenerImpl;
using tavrix2::python::LateCaller;

/// What the fakes were asked, in order, and on which thread.
class Journal
{
public:
    void add(const std::string &entry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(entry);
        mThreads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEntries;
    std::vector<std::thread::id> mThreads;
};

/// Counts its references without ever deleting itself (it lives on the stack).
template <class I>
class Counted : public I
{
public:
    long addRef() override { return ++mCount; }
    long release() override { return --mCount; }
    long count() const { return mCount.load(); }

private:
    std::atomic<long> mCount{1};
};

class FakeTable : public Counted<IK4VTable>
{
public:
    explicit FakeTable(Journal &journal) : mJournal(journal) {}

    int size() override { return 0; }
    IK4VTableColumnCollection *getColumns() override { return nullptr; }
    const void *getCell(int, int) override { return nullptr; }
    bool isCellValid(int, int) override { return false; }
    K4VTable getType() override { return K4VTable::Orders; }
    IK4VRow *getGenericRow(int) override { return nullptr; }

    void subscribeUpdate(K4VTableUpdateType type, IK4VTableListener *) override
    {
        mJournal.add("subscribeUpdate " + std::to_string(static_cast<int>(type)));
    }
    void unsubscribeUpdate(K4VTableUpdateType type, IK4VTableListener *) override
    {
        mJournal.add("unsubscribeUpdate " + std::to_string(static_cast<int>(type)));
    }
    void subscribeStatus(IK4VTableListener *) override { mJournal.add("subscribeStatus"); }
    void unsubscribeStatus(IK4VTableListener *) override { mJournal.add("unsubscribeStatus"); }
    K4VTableStatus getStatus() override { return K4VTableStatus::Refreshed; }
    void forEachRow(IK4VEachRowListener *) override {}
    bool isCellChanged(int, int) override { return false; }
    bool getNextGenericRow(IK4VTableIterator &, IK4VRow *&) override { return false; }
    bool getNextGenericRowByColumnValue(const char *, const void *, IK4VTableIterator &, IK4VRow *&) override
    {
        return false;
    }
    bool getNextGenericRowByMultiColumnValues(int, const char **, K4VRelationalOperators *, const void **,
                                              K4VLogicOperators, IK4VTableIterator &, IK4VRow *&) override
    {
        return false;
    }
    bool getNextGenericRowByColumnValues(const char *, K4VRelationalOperators, int, const void **,
                                         IK4VTableIterator &, IK4VRow *&) override
    {
        return false;
    }
    bool getNextGenericRowByCondition(const char *, K4VRelationalOperators, const void **, IK4VTableIterator &,
                                      IK4VRow *&) override
    {
        return false;
    }
    IK4VUpdateEventQueue *getUpdateEventQueue(K4VTableUpdateType, bool) override { return nullptr; }
    void releaseUpdateEventQueue(IK4VUpdateEventQueue *) override {}
    IK4VAllEventQueue *getAllEventQueue(bool) override { return nullptr; }
    void releaseAllEventQueue(IK4VAllEventQueue *) override {}
    K4VTableEventsFilter getTableEventsFilter() override { return K4VTableEventsFilter::AllEvents; }
    void setTableEventsFilter(K4VTableEventsFilter) override {}

private:
    Journal &mJournal;
};

/// A table of offers whose value search finds a row for its first `found`
/// calls and nothing afterwards (as if the row went meanwhile).
class ShrinkingTable : public FakeTable
{
public:
    ShrinkingTable(Journal &journal, int found) : FakeTable(journal), mFound(found) {}

    IK4VTableColumnCollection *getColumns() override { return standin::rows::createColumns(K4VTable::Offers, true); }
    K4VTable getType() override { return K4VTable::Offers; }
    bool getNextGenericRowByColumnValue(const char *, const void *, IK4VTableIterator &iterator,
                                        IK4VRow *&row) override
    {
        ++searches;
        row = nullptr;
        if (searches > mFound)
            return false;
        ++iterator.position1;
        row = standin::rows::sampleValues(K4VTable::Offers).buildTableRow();
        return true;
    }

    int searches = 0;

private:
    const int mFound;
};

/// A manager whose status, read from Python, is written into the journal.
class FakeManager : public Counted<IK4VTableManager>
{
public:
    explicit FakeManager(Journal &journal) : mJournal(journal) {}

    IK4VTable *getTable(K4VTable) override { return nullptr; }
    K4VTableManagerStatus getStatus() override
    {
        mJournal.add("manager status");
        return K4VTableManagerStatus::TablesLoaded;
    }
    void lockUpdates() override {}
    void unlockUpdates() override {}
    void subscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *) override {}
    void unsubscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *) override {}
    IK4VAllEventQueue *getTablesUpdateEventQueue(bool) override { return nullptr; }
    void releaseTablesUpdateEventQueue(IK4VAllEventQueue *) override {}

private:
    Journal &mJournal;
};

const char *const kPrelude = R"(
import threading
import roviveve as r

class Rows(r.AK4VTableListener):
    pass

class Manager(r.AK4VTableManagerListener):
    def __init__(self):
        super().__init__()
        self.seen = []
        self.told = threading.Event()

    def on_status_changed(self, status, manager):
        self.seen.append((status, manager.status))
        self.told.set()
)";

class LiveTablesTest : public PythonNamespaceTest
{
protected:
    void SetUp() override
    {
        PythonNamespaceTest::SetUp();
        makeNamespace(kPrelude);
    }
    void TearDown() override
    {
        dropNamespace(true);
        drainWorker();
        PythonNamespaceTest::TearDown();
    }

    /// Waits until every call queued on the worker before has run.
    static void drainWorker()
    {
        Event done;
        LateCaller::getInstance().callLater([&done] { done.set(); });
        ASSERT_TRUE(waitReleasingGIL(done));
    }

    /// Holds the worker inside a queued call until `go` is set; gives its thread.
    static std::thread::id holdWorker(Event &go)
    {
        Event running;
        std::thread::id worker;
        LateCaller::getInstance().callLater([&] {
            worker = std::this_thread::get_id();
            running.set();
            go.wait();
        });
        EXPECT_TRUE(running.wait());
        return worker;
    }

    K4VTableManagerListenerHelper *managerHelper(const char *name)
    {
        return bp::extract<K4VTableManagerListenerImpl &>(ns()[name])().getHelper();
    }

    /// The table object Python gets from get_table, over the fake.
    void putTable(const char *name, FakeTable &fake)
    {
        ns()[name] = bp::object(tavrix2::python::makePythonPointer<CK4VTable>(
            new CK4VTable(&fake), &tavrix2::python::DefaultCustomDeleter<CK4VTable>));
    }
};

TEST_F(LiveTablesTest, SubscriptionsAndManagerStatusesReachTheLibraryInQueueOrderOnTheWorker)
{
    Journal journal;
    FakeTable table(journal);
    FakeManager manager(journal);
    putTable("table", table);
    py("rows = Rows()\nmanager = Manager()\n");

    Event go;
    const std::thread::id worker = holdWorker(go);
    py("table.subscribe_update(r.K4VTableUpdateType.INSERT, rows)\n"
       "table.subscribe_status(rows)\n");
    // The library tells a status between the Python calls, on its own thread.
    std::thread library([&] { managerHelper("manager")->onStatusChanged(K4VTableManagerStatus::TablesLoaded, &manager); });
    joinReleasingGIL(library);
    py("table.unsubscribe_update(r.K4VTableUpdateType.INSERT, rows)\n"
       "del table\n");
    // Nothing reached the library on the calling thread: it all waits in the queue.
    EXPECT_TRUE(journal.entries().empty());
    go.set();
    drainWorker();

    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"subscribeUpdate 0", "subscribeStatus",
                                                           "manager status", "unsubscribeUpdate 0"}));
    for (const std::thread::id &thread : journal.threads())
        EXPECT_EQ(thread, worker);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(evalPython<std::string>(ns(), "repr(manager.seen)"),
              "[(roviveve.K4VTableManagerStatus.TABLES_LOADED, roviveve.K4VTableManagerStatus.TABLES_LOADED)]");
    // The dropped table went once its last queued call had run; the manager
    // Python got is gone with the callback.
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(manager.count(), 1);
}

TEST_F(LiveTablesTest, AStatusQueuedForAListenerThatIsThenDroppedCallsNothingAndKeepsNoReference)
{
    Journal journal;
    FakeManager manager(journal);
    py("listener = Manager()\nseen = listener.seen\n");
    K4VTableManagerListenerHelper *helper = managerHelper("listener");
    helper->addRef(); // the library's own reference, given back at the end

    Event go;
    holdWorker(go);
    helper->onStatusChanged(K4VTableManagerStatus::TablesLoading, &manager);
    EXPECT_EQ(manager.count(), 2); // held by the queued call
    py("del listener\n");
    go.set();
    drainWorker();

    EXPECT_EQ(evalPython<int>(ns(), "len(seen)"), 0);
    EXPECT_EQ(manager.count(), 1);
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(helper->release(), 0); // the queued call gave its reference back
}

TEST_F(LiveTablesTest, TheHelperReadsItsParentLinkSafelyWhileTheListenerIsDestroyed)
{
    Journal journal;
    FakeManager manager(journal);
    py("listener = Manager()\nseen = listener.seen\n");
    K4VTableManagerListenerHelper *helper = managerHelper("listener");
    helper->addRef();

    Event started;
    std::atomic<bool> stop{false};
    std::thread library([&] {
        for (int i = 0; !stop.load() || i < 200; ++i)
        {
            helper->onStatusChanged(K4VTableManagerStatus::TablesLoaded, &manager);
            if (i == 100)
                started.set();
            if (i > 5000)
                break;
        }
    });
    ASSERT_TRUE(waitReleasingGIL(started));
    // Some statuses reach Python before the listener goes, while more are told.
    py("assert listener.told.wait(20)\ndel listener\n");
    stop.store(true);
    joinReleasingGIL(library);
    drainWorker();

    // Whatever was told before the listener went was delivered whole; nothing
    // after; every reference the queued calls took is back.
    const int delivered = evalPython<int>(ns(), "len(seen)");
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(evalPython<int>(ns(), "len([s for s in seen if s[1] != r.K4VTableManagerStatus.TABLES_LOADED])"), 0);
    EXPECT_EQ(manager.count(), 1);
    EXPECT_EQ(helper->release(), 0);
}

TEST_F(LiveTablesTest, AnIterationWhoseRowWentAfterTheEndProbeEndsAndStaysEnded)
{
    Journal journal;
    // The begin probe and the first end probe find the row; the step does not.
    ShrinkingTable table(journal, 2);
    putTable("table", table);
    py("search = table.get_rows_by_column_value('instrument', 'EUR/USD')\n"
       "rows = iter(search)\n"
       "got = list(rows)\n"
       "for _ in range(3):\n"
       "    try:\n"
       "        next(rows)\n"
       "        raise AssertionError('the iteration went on')\n"
       "    except StopIteration:\n"
       "        pass\n");
    EXPECT_EQ(evalPython<int>(ns(), "len(got)"), 0);
    EXPECT_EQ(table.searches, 3); // nothing more once ended
    py("del search, rows, table\n");
    EXPECT_EQ(table.count(), 1);
}

// --- library calls that wait for a callback in flight -----------------------------------------

/// A library call that, like a library that lets no callback outlive it, waits
/// until the callback running on another thread has returned; how long it
/// waited is kept (a call that holds the interpreter lock would wait in vain).
struct WaitForCallback
{
    Event finished;
    bool waited = false;
    void operator()() { waited = finished.wait(std::chrono::seconds(5)); }
};

class WaitingManager : public FakeManager
{
public:
    WaitingManager(Journal &journal, WaitForCallback &wait) : FakeManager(journal), mWait(wait) {}
    void lockUpdates() override { mWait(); }
    void unsubscribeUpdatesProcessStatus(IK4VUpdatesProcessStatusListener *) override { mWait(); }

private:
    WaitForCallback &mWait;
};

class WaitingQueue : public IK4VAllEventQueue
{
public:
    explicit WaitingQueue(WaitForCallback &wait) : mWait(wait) {}
    ~WaitingQueue() override {}
    bool isEmpty() override { return true; }
    void deleteAllEvents() override {}
    bool tryGet(IK4VAllEventQueueItem *&item) override
    {
        item = nullptr;
        return false;
    }
    void waitGet(IK4VAllEventQueueItem *&item) override { item = nullptr; }
    int getSize() override { return 0; }
    bool timedWaitGet(IK4VAllEventQueueItem *&item, unsigned int) override
    {
        item = nullptr;
        return false;
    }
    void subscribeOnPutInQueue(IK4VAllEventQueueListener *) override {}
    void unsubscribeOnPutInQueue(IK4VAllEventQueueListener *) override { mWait(); }
    K4VTable getBelongTableType() override { return K4VTable::Unknown; }
    K4VTableUpdateType getEventsType() override { return K4VTableUpdateType::Unknown; }

private:
    WaitForCallback &mWait;
};

class WaitingCallTest : public LiveTablesTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(WaitingCallTest, GivesUpTheInterpreterLockForACallbackThatWaitsForIt)
{
    Journal journal;
    WaitForCallback wait;
    WaitingManager manager(journal, wait);
    WaitingQueue queue(wait);
    ns()["manager"] = bp::object(boost::shared_ptr<IK4VTableManager>(&manager, [](IK4VTableManager *) {}));
    ns()["queue"] = bp::object(boost::shared_ptr<IK4VAllEventQueue>(&queue, [](IK4VAllEventQueue *) {}));
    py("class Process(r.AK4VUpdatesProcessStatusListener):\n"
       "    def on_updates_process_status_changed(self, status):\n"
       "        pass\n"
       "class Items(r.AK4VAllEventQueueListener):\n"
       "    def on_put_in_queue(self, item):\n"
       "        pass\n"
       "process, items = Process(), Items()\n");
    auto *helper = bp::extract<tavrix2::python::K4VUpdatesProcessStatusListenerImpl &>(ns()["process"])().getHelper();

    // A library thread with a callback to deliver: it needs the interpreter
    // lock, which this thread holds.
    Event calling;
    std::thread library([&] {
        calling.set();
        helper->onUpdatesProcessStatusChanged(K4VUpdatesProcessStatus::BeginTablesUpdate);
        wait.finished.set();
    });
    ASSERT_TRUE(calling.wait());
    py(GetParam());
    joinReleasingGIL(library);
    EXPECT_TRUE(wait.waited) << GetParam();
    py("del manager, queue\n");
}

INSTANTIATE_TEST_SUITE_P(Calls, WaitingCallTest,
                         testing::Values("manager.unsubscribe_updates_process_status(process)\n",
                                         "manager.lock_updates()\n",
                                         "queue.unsubscribe_on_put_in_queue(items)\n"));

class StandinQueueTest : public ::testing::Test
{
};

TEST_F(StandinQueueTest, AQueueHandedBackWhileAThreadWaitsInItWakesTheWaiterWithNothing)
{
    standin::tables::QueueSet queues;
    standin::tables::UpdateEventQueue *queue = queues.newUpdateQueue(K4VTable::Offers, K4VTableUpdateType::Update);
    std::atomic<bool> woke{false};
    IK4VRow *got = reinterpret_cast<IK4VRow *>(1);
    std::thread waiter([&] {
        queue->waitGet(got);
        woke.store(true);
    });
    // Handed back only once the waiter is inside the wait.
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (queue->core().waiters() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(queue->core().waiters(), 1);
    IK4VUpdateEventQueue *handed = queue;
    EXPECT_TRUE(queues.release(handed));
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(queues.release(handed)); // once only
}

} // namespace
