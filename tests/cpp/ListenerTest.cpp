// The callback gate and the listener machinery, driven by real threads playing
// the library's threads. The listener family here is declared for the test only,
// over a made-up library interface, the way the module declares its own.

#include "StderrCapture.h"
#include "ThreadTestUtil.h"

#include <vantrel/IAddRef.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

#include "Utils/CallPolicies.h"
#include "Utils/CallbackHelper.h"

using namespace tavrix2::python;
using namespace roviveve_test;
namespace bp = boost::python;

namespace {

// --- The made-up library interface and its listener family -----------------

class IFakeTicker : public IAddRef
{
public:
    virtual void onTick(int value) = 0;
    virtual void onBroken() = 0;
};

class FakeTickerHelper;

class FakeTickerImpl : public ListenerImpl<FakeTickerImpl, FakeTickerHelper>
{
};

class FakeTickerHelper : public ListenerHelper<IFakeTicker, FakeTickerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    static constexpr int kOnTickLine = __LINE__ + 1;
    void onTick(int value) override { notify(ROVIVEVE_CALL_SITE, "AFakeTicker::on_tick", value); }

    // An argument whose conversion fails in C++.
    void onBroken() override
    {
        notifyWith(ROVIVEVE_CALL_SITE, "AFakeTicker::on_tick",
                   [](const NotificationOverride &) { throw std::bad_alloc(); });
    }
};

/// Plays the library: keeps a reference on every helper it was given and
/// delivers ticks to them on the calling thread.
class FakeSource
{
public:
    ~FakeSource()
    {
        for (IFakeTicker *listener : mListeners)
            listener->release();
    }

    void subscribe(IFakeTicker *listener)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        listener->addRef();
        mListeners.push_back(listener);
    }

    void unsubscribe(IFakeTicker *listener)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = std::find(mListeners.begin(), mListeners.end(), listener);
        if (found == mListeners.end())
            return;
        mListeners.erase(found);
        listener->release();
    }

    void tick(int value)
    {
        std::vector<IFakeTicker *> listeners;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            listeners = mListeners;
            for (IFakeTicker *listener : listeners)
                listener->addRef();
        }
        for (IFakeTicker *listener : listeners)
        {
            listener->onTick(value);
            listener->release();
        }
    }

private:
    std::mutex mMutex;
    std::vector<IFakeTicker *> mListeners;
};

struct FakeTickerSubscription;

void source_subscribe(FakeSource &source, FakeTickerImpl &listener)
{
    listener.startWork();
    source.subscribe(listener.getHelper());
}

void source_unsubscribe(FakeSource &source, FakeTickerImpl &listener)
{
    listener.endWork();
    source.unsubscribe(listener.getHelper());
}

void registerListenerTestModule()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    bp::object module{bp::handle<>(bp::borrowed(PyImport_AddModule("listener_test")))};
    bp::scope within(module);
    bp::class_<FakeTickerImpl, boost::noncopyable>("AFakeTicker");
    bp::class_<FakeSource, boost::noncopyable>("FakeSource")
        .def("subscribe", &source_subscribe, incref_arg_value_policy<1, FakeTickerSubscription>())
        .def("unsubscribe", &source_unsubscribe, decref_arg_value_policy<1, FakeTickerSubscription>());
}

// A listener whose calls can be held inside the override until the test lets
// them go, and a source to subscribe it to.
const char *const kPrelude = R"(
import sys, threading, listener_test

class Listener(listener_test.AFakeTicker):
    def __init__(self, block=False):
        super().__init__()
        self.block = block
        self.started = []
        self.finished = []
        self.released = set()
        self.cond = threading.Condition()

    def on_tick(self, value):
        with self.cond:
            self.started.append(value)
            self.cond.notify_all()
            if self.block and not self.cond.wait_for(lambda: value in self.released, 30):
                raise RuntimeError("never released")
            self.finished.append(value)
            self.cond.notify_all()

    def wait_started(self, count):
        with self.cond:
            return self.cond.wait_for(lambda: len(self.started) >= count, 30)

    def release(self, value):
        with self.cond:
            self.released.add(value)
            self.cond.notify_all()

src = listener_test.FakeSource()
)";

class ListenerTest : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        registerListenerTestModule();
        mNs.emplace();
        (*mNs)["__builtins__"] = bp::import("builtins");
        exec(kPrelude);
    }

    void TearDown() override
    {
        mNs.reset();
        PythonTest::TearDown();
    }

    bp::dict &ns() { return *mNs; }
    void exec(const std::string &code)
    {
        try
        {
            bp::exec(code.c_str(), *mNs, *mNs);
        }
        catch (const bp::error_already_set &)
        {
            ADD_FAILURE() << "Python error: " << takePythonError() << "\nin:\n" << code;
        }
    }
    template <class T>
    T eval(const std::string &expression) { return evalPython<T>(*mNs, expression); }

    FakeSource &source(const char *name = "src") { return bp::extract<FakeSource &>(ns()[name]); }
    FakeTickerImpl &impl(const char *name) { return bp::extract<FakeTickerImpl &>(ns()[name]); }

    /// A thread that unsubscribes L from src with the interpreter lock it takes
    /// itself, and keeps in `result` what L had finished when the call returned.
    JoiningThread unsubscriber(Event &calling, Event &returned, const std::string &result)
    {
        PyObject *space = ns().ptr();
        return JoiningThread([space, &calling, &returned, result] {
            calling.set();
            runPython(space, "src.unsubscribe(L)\n" + result + " = sorted(L.finished)\n");
            returned.set();
        });
    }

private:
    std::optional<bp::dict> mNs;
};

// --- The gate -----------------------------------------------------------------

TEST_F(ListenerTest, UnsubscribeWaitsForTheNotificationInFlightWhileOtherPythonThreadsRun)
{
    exec("L = Listener(block=True)\nsrc.subscribe(L)\nL.other_ran = False\n");
    FakeSource &library = source();
    JoiningThread libraryThread([&library] { library.tick(1); });
    ASSERT_TRUE(eval<bool>("L.wait_started(1)"));

    // Another Python thread, which can run only while the unsubscribe waits
    // without the interpreter lock, lets the notification finish.
    PyObject *space = ns().ptr();
    JoiningThread other([space] { runPython(space, "L.other_ran = True\nL.release(1)\n"); });
    try
    {
        // Called from C++, so that no Python code of this thread runs in between.
        bp::object(ns()["src"]).attr("unsubscribe")(bp::object(ns()["L"]));
    }
    catch (const bp::error_already_set &)
    {
        FAIL() << takePythonError();
    }

    EXPECT_TRUE(eval<bool>("L.finished == [1]"));
    EXPECT_TRUE(eval<bool>("L.other_ran"));
    EXPECT_EQ(PyGILState_Check(), 1);
    libraryThread.join();
    other.join();
}

TEST_F(ListenerTest, EndWorkOnAnIdleGateKeepsTheInterpreterLock)
{
    exec("L = Listener()\nold_interval = sys.getswitchinterval()\nsys.setswitchinterval(1e-6)\n");
    FakeTickerImpl &gate = impl("L");

    // A thread that asks for the interpreter lock: with a tiny switch interval it
    // soon requests it, and would get it at any release.
    Event asking;
    std::atomic<bool> gotLock{false};
    JoiningThread contender([&] {
        asking.set();
        GILSafety gil;
        gotLock = true;
    });
    ASSERT_TRUE(asking.wait());
    for (int i = 0; i < 100000; ++i)
        gate.endWork();

    EXPECT_FALSE(gotLock.load());
    EXPECT_EQ(PyGILState_Check(), 1);
    exec("sys.setswitchinterval(old_interval)\n");
    contender.join();
    EXPECT_TRUE(gotLock.load());
}

TEST_F(ListenerTest, TwoUnsubscribersBothWaitForTheNotification)
{
    exec("L = Listener(block=True)\nsrc.subscribe(L)\nsrc.subscribe(L)\nbase = sys.getrefcount(L) - 2\n");
    FakeSource &library = source();
    JoiningThread libraryThread([&library] { library.tick(1); });
    ASSERT_TRUE(eval<bool>("L.wait_started(1)"));

    Event calling1, returned1, calling2, returned2;
    JoiningThread first = unsubscriber(calling1, returned1, "seen1");
    JoiningThread second = unsubscriber(calling2, returned2, "seen2");
    ASSERT_TRUE(waitReleasingGIL(calling1));
    ASSERT_TRUE(waitReleasingGIL(calling2));
    EXPECT_FALSE(waitReleasingGIL(returned1, kShortWait));
    EXPECT_FALSE(returned2.isSet());

    exec("L.release(1)\n");
    first.join();
    second.join();
    libraryThread.join();
    EXPECT_TRUE(eval<bool>("seen1 == [1] and seen2 == [1]"));
    EXPECT_TRUE(eval<bool>("sys.getrefcount(L) == base"));
}

TEST_F(ListenerTest, OverlappingNotificationsOnTwoThreadsAreBothWaitedFor)
{
    exec("L = Listener(block=True)\nsrc.subscribe(L)\n");
    FakeSource &library = source();
    JoiningThread thread1([&library] { library.tick(1); });
    JoiningThread thread2([&library] { library.tick(2); });
    ASSERT_TRUE(eval<bool>("L.wait_started(2)"));

    Event calling, returned;
    JoiningThread unsubscribing = unsubscriber(calling, returned, "seen");
    ASSERT_TRUE(waitReleasingGIL(calling));

    // The first notification ends; the second still runs Python code.
    exec("L.release(1)\n");
    thread1.join();
    EXPECT_FALSE(waitReleasingGIL(returned, kShortWait));

    exec("L.release(2)\n");
    thread2.join();
    unsubscribing.join();
    EXPECT_TRUE(eval<bool>("seen == [1, 2]"));
}

TEST_F(ListenerTest, SubscribeDuringANotificationDoesNotLetALaterUnsubscribeSkipItsWait)
{
    exec("L = Listener(block=True)\nsrc.subscribe(L)\n");
    FakeSource &library = source();
    JoiningThread libraryThread([&library] { library.tick(1); });
    ASSERT_TRUE(eval<bool>("L.wait_started(1)"));

    exec("src.subscribe(L)\n");
    Event calling, returned;
    JoiningThread unsubscribing = unsubscriber(calling, returned, "seen");
    ASSERT_TRUE(waitReleasingGIL(calling));
    EXPECT_FALSE(waitReleasingGIL(returned, kShortWait));

    exec("L.release(1)\n");
    unsubscribing.join();
    libraryThread.join();
    EXPECT_TRUE(eval<bool>("seen == [1]"));
}

TEST_F(ListenerTest, ClosedGateRunsNoPython)
{
    exec("L = Listener()\nother = listener_test.FakeSource()\n");
    FakeSource &first = source();
    FakeSource &second = source("other");
    FakeTickerHelper *helper = impl("L").getHelper();
    auto onLibraryThread = [](auto deliver) {
        JoiningThread thread(deliver);
        thread.join();
    };

    // Never subscribed: the gate is open from birth.
    onLibraryThread([helper] { helper->onTick(1); });
    EXPECT_TRUE(eval<bool>("L.finished == [1]"));

    // One unsubscription mutes every subscription of the listener, and a
    // notification that comes between the gate's closing and the library's
    // unsubscribe runs nothing either.
    exec("src.subscribe(L)\nother.subscribe(L)\n");
    impl("L").endWork();
    onLibraryThread([helper] { helper->onTick(2); });
    exec("src.unsubscribe(L)\n");
    StderrCapture errors;
    onLibraryThread([&second] { second.tick(3); });
    EXPECT_EQ(errors.finish(), "");
    EXPECT_TRUE(eval<bool>("L.started == [1]"));

    // Subscribing again opens it.
    exec("src.subscribe(L)\n");
    onLibraryThread([&first, &second] {
        first.tick(4);
        second.tick(5);
    });
    EXPECT_TRUE(eval<bool>("L.finished == [1, 4, 5]"));
    exec("src.unsubscribe(L)\nother.unsubscribe(L)\n");
}

// A listener that unsubscribes itself from inside its notification, on one
// library thread or on several at once, while nothing else holds it.
class SelfUnsubscribeTest : public ListenerTest, public testing::WithParamInterface<int>
{
};

TEST_P(SelfUnsubscribeTest, ListenerUnsubscribingItselfLivesUntilItsNotificationEnds)
{
    const int threads = GetParam();
    exec(R"(
log = []
class SelfRemoving(listener_test.AFakeTicker):
    def __init__(self, threads):
        super().__init__()
        self.barrier = threading.Barrier(threads)
    def on_tick(self, value):
        self.barrier.wait(30)
        src.unsubscribe(self)
        log.append(value)
    def __del__(self):
        log.append("deleted")
)");
    exec("L = SelfRemoving(" + std::to_string(threads) + ")\n" +
         "for _ in range(" + std::to_string(threads) + "): src.subscribe(L)\n" + "del L\n");

    FakeSource &library = source();
    StderrCapture errors;
    std::vector<JoiningThread> libraryThreads;
    for (int value = 1; value <= threads; ++value)
        libraryThreads.emplace_back([&library, value] { library.tick(value); });
    for (JoiningThread &thread : libraryThreads)
        thread.join();
    EXPECT_EQ(errors.finish(), "");

    EXPECT_TRUE(eval<bool>("log[-1] == 'deleted'"));
    EXPECT_TRUE(eval<bool>("sorted(log[:-1]) == list(range(1, " + std::to_string(threads) + " + 1))"));
    // The source no longer holds it.
    library.tick(99);
    EXPECT_EQ(eval<int>("len(log)"), threads + 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, SelfUnsubscribeTest, testing::Values(1, 2, 3));

// Two listeners whose notifications, on two library threads, meet and then each
// unsubscribe the other: neither waits for the other, and each notification
// still ends before the unsubscribe that waits for it without being inside one.
TEST_F(ListenerTest, ListenersUnsubscribingEachOtherFromTheirNotificationsBothReturn)
{
    exec(R"(
log = []
barrier = threading.Barrier(2)
class Mutual(listener_test.AFakeTicker):
    def on_tick(self, value):
        barrier.wait(30)
        src.unsubscribe(self.peer)
        log.append(value)
A, B = Mutual(), Mutual()
A.peer, B.peer = B, A
src.subscribe(A)
src.subscribe(B)
)");
    FakeTickerHelper *first = impl("A").getHelper();
    FakeTickerHelper *second = impl("B").getHelper();
    StderrCapture errors;
    Event firstDone, secondDone;
    JoiningThread one([first, &firstDone] {
        first->onTick(1);
        firstDone.set();
    });
    JoiningThread two([second, &secondDone] {
        second->onTick(2);
        secondDone.set();
    });
    ASSERT_TRUE(waitReleasingGIL(firstDone));
    ASSERT_TRUE(waitReleasingGIL(secondDone));
    one.join();
    two.join();
    EXPECT_EQ(errors.finish(), "");
    EXPECT_TRUE(eval<bool>("sorted(log) == [1, 2]"));
    // Both are muted and gone from the source.
    source().tick(3);
    EXPECT_TRUE(eval<bool>("sorted(log) == [1, 2]"));
}

// --- The thread state of a library thread -----------------------------------------

/// The thread states of the interpreter (the interpreter lock held).
int threadStates()
{
    int count = 0;
    for (PyThreadState *state = PyInterpreterState_ThreadHead(PyInterpreterState_Get()); state;
         state = PyThreadState_Next(state))
        ++count;
    return count;
}

TEST_F(ListenerTest, ALibraryThreadKeepsOneThreadStateUntilItEnds)
{
    exec(R"(
local = threading.local()
seen = []
class Counting(listener_test.AFakeTicker):
    def on_tick(self, value):
        local.n = getattr(local, 'n', 0) + 1
        seen.append((threading.get_ident(), local.n))
L = Counting()
)");
    FakeTickerHelper *helper = impl("L").getHelper();
    const int before = threadStates();

    Event delivered, end;
    int during = 0;
    std::thread library([&] {
        for (int value = 1; value <= 3; ++value)
            helper->onTick(value);
        {
            GILSafety gil;
            during = threadStates();
        }
        delivered.set();
        end.wait();
    });
    ASSERT_TRUE(waitReleasingGIL(delivered));
    EXPECT_EQ(during, before + 1);
    EXPECT_TRUE(eval<bool>("[n for _, n in seen] == [1, 2, 3] and len({t for t, _ in seen}) == 1"));

    // The thread ends while this thread holds the interpreter lock: its end does
    // not wait for the lock, and its state goes at the next chance the lock gives.
    end.set();
    library.join();
    EXPECT_EQ(threadStates(), before + 1);
    Py_MakePendingCalls();
    EXPECT_EQ(threadStates(), before);
}

// --- The listener machinery's error handling -----------------------------------

struct FailureCase
{
    const char *name;
    const char *pythonClass; // defines T
    bool broken;             // deliver onBroken instead of onTick(7)
    std::vector<std::string> expected;
};

void PrintTo(const FailureCase &value, std::ostream *out) { *out << value.name; }

class ListenerFailureTest : public ListenerTest,
                            public testing::WithParamInterface<std::tuple<FailureCase, bool>>
{
};

TEST_P(ListenerFailureTest, PrintedAndGoNoFurther)
{
    const FailureCase &failure = std::get<0>(GetParam());
    const bool onLibraryThread = std::get<1>(GetParam());
    exec(failure.pythonClass);
    exec("L = T()\n");
    FakeTickerHelper *helper = impl("L").getHelper();
    auto deliver = [helper, &failure] {
        if (failure.broken)
            helper->onBroken();
        else
            helper->onTick(7);
    };

    StderrCapture errors;
    if (onLibraryThread)
    {
        JoiningThread thread(deliver);
        thread.join();
    }
    else
    {
        deliver(); // on this Python thread, which holds the lock
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
    const std::string printed = errors.finish();
    EXPECT_EQ(printed.rfind("Exception ", 0), 0u) << printed;
    for (const std::string &part : failure.expected)
        EXPECT_NE(printed.find(part), std::string::npos) << part << "\nnot in:\n" << printed;
    EXPECT_NE(printed.find("ListenerTest.cpp' line "), std::string::npos) << printed;
}

const std::string kTickSite = "' line " + std::to_string(FakeTickerHelper::kOnTickLine) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerFailureTest,
    testing::Combine(
        testing::Values(
            FailureCase{"RaisingOverride",
                        "class T(listener_test.AFakeTicker):\n"
                        "    def on_tick(self, value):\n"
                        "        raise ValueError('bad tick %d' % value)\n",
                        false,
                        {"Exception Traceback (most recent call last):", "ValueError: bad tick 7\n",
                         "in function 'onTick' in file '", kTickSite}},
            FailureCase{"MissingOverride",
                        "class T(listener_test.AFakeTicker):\n    pass\n",
                        false,
                        {"Exception Exception: Pure virtual method called: 'AFakeTicker::on_tick'\n",
                         "in function 'onTick' in file '", kTickSite}},
            FailureCase{"CppException",
                        "class T(listener_test.AFakeTicker):\n"
                        "    def on_tick(self, value):\n"
                        "        pass\n",
                        true,
                        {"Exception std::bad_alloc in function 'onBroken' in file '"}}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<FailureCase, bool>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "OnLibraryThread" : "OnPythonThread");
    });

TEST_F(ListenerTest, DetachedHelperDeliversNothing)
{
    exec("deleted = []\n"
         "class T(Listener):\n"
         "    def __del__(self):\n"
         "        deleted.append(True)\n"
         "L = T()\n");
    FakeTickerHelper *helper = impl("L").getHelper();
    helper->addRef(); // the library keeps the helper
    exec("del L\n");
    ASSERT_TRUE(eval<bool>("deleted == [True]"));

    StderrCapture errors;
    JoiningThread libraryThread([helper] { helper->onTick(1); });
    libraryThread.join();
    EXPECT_EQ(errors.finish(), "");
    EXPECT_EQ(helper->release(), 0);
}

} // namespace
