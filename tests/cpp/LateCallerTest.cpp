// The deferred-call worker.

#include "StderrCapture.h"
#include "ThreadTestUtil.h"

#include <vantrel/IAddRef.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Utils/AutoRelease.h"
#include "Utils/LateCaller.h"
#include "Utils/TK4VThreadSafeAddRefImpl.h"

extern char **environ;

using namespace tavrix2::python;
using namespace roviveve_test;

namespace {

/// Counts up and lets threads wait for a count.
class Counter
{
public:
    void add()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        mCondition.notify_all();
    }

    int value()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }

    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, kLongWait, [&] { return mCount >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    int mCount = 0;
};

/// A reference-counted object like the ones queued calls capture.
class Tracked : public TK4V2ThreadSafeAddRefImpl<IAddRef>
{
public:
    explicit Tracked(Counter &destroyed) : mDestroyed(destroyed) {}
    ~Tracked() override { mDestroyed.add(); }

private:
    Counter &mDestroyed;
};

/// The owner a queued call captures: releases its reference when the last copy
/// goes, whether the call ran or not.
std::shared_ptr<Tracked> hold(Tracked *object)
{
    return std::shared_ptr<Tracked>(object, AutoReleaseCaller<Tracked>());
}

/// A call queued on a worker that runs until the test lets it go.
struct BlockingCall
{
    Event started, letGo;
    std::atomic<bool> done{false};

    /// Queues the call and waits until it runs.
    bool runOn(LateCaller &caller)
    {
        caller.callLater([this] {
            started.set();
            letGo.wait();
            done = true;
        });
        return started.wait();
    }
};

TEST(LateCallerTest, RunsCallsInQueueOrderOnItsOneThread)
{
    LateCaller caller;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Event done;
    for (int i = 0; i < 100; ++i)
    {
        caller.callLater([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            if (i == 99)
                done.set();
        });
    }
    ASSERT_TRUE(done.wait());
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i)
        expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads[0]), 100);

    // A call queued by a running call runs after that call has returned.
    std::vector<std::string> steps;
    Event nestedRan;
    caller.callLater([&] {
        caller.callLater([&] {
            steps.push_back("queued call");
            nestedRan.set();
        });
        steps.push_back("queuing call returns");
    });
    ASSERT_TRUE(nestedRan.wait());
    EXPECT_EQ(steps, (std::vector<std::string>{"queuing call returns", "queued call"}));
}

TEST(LateCallerTest, FinalizeDropsQueuedCallsAndWaitsForTheRunningOne)
{
    LateCaller caller;
    BlockingCall running;
    std::atomic<int> ran{0};
    Counter destroyed;
    ASSERT_TRUE(running.runOn(caller));
    for (int i = 0; i < 3; ++i)
    {
        auto captured = hold(new Tracked(destroyed));
        caller.callLater([captured, &ran] { ++ran; });
    }
    EXPECT_EQ(destroyed.value(), 0);

    Event finalized;
    std::atomic<bool> runningDoneAtReturn{false};
    std::thread finalizer([&] {
        caller.finalize();
        runningDoneAtReturn = running.done.load();
        finalized.set();
    });
    // The queued calls are dropped, and release their captures, at once; finalize
    // still waits for the running call.
    EXPECT_TRUE(destroyed.waitFor(3));
    EXPECT_FALSE(finalized.wait(kShortWait));

    running.letGo.set();
    finalizer.join();
    EXPECT_TRUE(runningDoneAtReturn);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(destroyed.value(), 3);
}

TEST(LateCallerTest, FinalizeByLeavesACallThatOutlastsItsDeadline)
{
    LateCaller caller;
    BlockingCall running;
    ASSERT_TRUE(running.runOn(caller));
    Counter destroyed;
    {
        auto captured = hold(new Tracked(destroyed));
        caller.callLater([captured] {});
    }

    // Returns with the call still running; the queued call was dropped.
    caller.finalizeBy(std::chrono::steady_clock::now() + kShortWait);
    EXPECT_FALSE(running.done);
    EXPECT_EQ(destroyed.value(), 1);
    // The worker is left to its call: finalize() does not wait for it either.
    caller.finalize();
    EXPECT_FALSE(running.done);

    running.letGo.set();
    caller.finalizeBy(std::chrono::steady_clock::now() + kLongWait);
    EXPECT_TRUE(running.done);
}

/// Whether the thread whose /proc entry is `task` is asleep (state S).
bool asleep(const std::string &task)
{
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    // "tid (name) S ...": the state follows the name's closing bracket.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST(LateCallerTest, FinalizeByJoinsAWorkerInNoCallWhateverTheDeadline)
{
    // The worker runs no call. Told to stop, it is held before it ends until the
    // test lets it go: a stop that does not join it returns while it is held.
    Event held, letGo;
    std::atomic<bool> ending{false};
    LateCaller caller([&] {
        held.set();
        letGo.wait();
        ending = true;
    });
    std::atomic<long> stopperTask{0};
    std::atomic<bool> endingAtReturn{false};
    Event returned;
    // The deadline has passed (an exit whose wait for notifications took it
    // all), but the worker runs no call: it is joined, not left to end unjoined.
    std::thread stopper([&] {
        stopperTask = static_cast<long>(syscall(SYS_gettid));
        caller.finalizeBy(std::chrono::steady_clock::now() - std::chrono::seconds(1));
        endingAtReturn = ending.load();
        returned.set();
    });
    EXPECT_TRUE(held.wait()) << "the worker never saw the stop";
    // The worker is let go once the stop has returned, or once it waits (in the
    // join: nothing else it does after the worker saw the stop waits).
    const std::string task = "/proc/self/task/" + std::to_string(stopperTask.load());
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (!returned.isSet() && !asleep(task) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    letGo.set();
    stopper.join();
    EXPECT_TRUE(endingAtReturn) << "finalizeBy returned with the worker still held: it left it unjoined";
    caller.finalizeBy(std::chrono::steady_clock::now() + kLongWait); // joins a worker left
}

TEST(LateCallerTest, CallLaterAfterFinalizeIsDroppedAndReleasesItsCaptures)
{
    LateCaller caller;
    caller.finalize();
    Counter destroyed;
    std::atomic<int> ran{0};
    {
        auto captured = hold(new Tracked(destroyed));
        caller.callLater([captured, &ran] { ++ran; });
        EXPECT_EQ(destroyed.value(), 0); // still ours
    }
    EXPECT_EQ(destroyed.value(), 1); // the worker kept no copy
    caller.finalize();                // again: returns at once
    EXPECT_EQ(ran, 0);
}

TEST(LateCallerTest, ThrowingCallIsReportedAndTheWorkerGoesOn)
{
    LateCaller caller;
    Event after;
    StderrCapture errors;
    caller.callLater([] { throw std::runtime_error("queued call failed"); });
    caller.callLater([] { throw 42; });
    caller.callLater([&] { after.set(); });
    ASSERT_TRUE(after.wait());
    caller.finalize();
    const std::string printed = errors.finish();
    EXPECT_NE(printed.find("Exception queued call failed in function 'run' in file '"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("LateCaller.cpp' line "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Exception UnknownError in function 'run'"), std::string::npos) << printed;
}

TEST(LateCallerTest, FinalizeFromAQueuedCallDoesNotWaitForItself)
{
    LateCaller caller;
    Event returned;
    std::atomic<int> later{0};
    caller.callLater([&] {
        caller.finalize();
        returned.set();
    });
    ASSERT_TRUE(returned.wait());
    caller.callLater([&] { ++later; });
    caller.finalize(); // joins the worker, which ended after that call
    EXPECT_EQ(later, 0);
}

TEST(LateCallerTest, TwoThreadsFinalizingAtOnceBothWaitForTheWorkersEnd)
{
    LateCaller caller;
    BlockingCall running;
    ASSERT_TRUE(running.runOn(caller));

    Event returned[2];
    std::atomic<bool> sawDone[2] = {{false}, {false}};
    std::vector<std::thread> finalizers;
    for (int i = 0; i < 2; ++i)
    {
        finalizers.emplace_back([&, i] {
            caller.finalize();
            sawDone[i] = running.done.load();
            returned[i].set();
        });
    }
    EXPECT_FALSE(returned[0].wait(kShortWait));
    EXPECT_FALSE(returned[1].isSet());
    running.letGo.set();
    for (std::thread &finalizer : finalizers)
        finalizer.join();
    EXPECT_TRUE(sawDone[0] && sawDone[1]);
}

class LateCallerLockTest : public PythonTest
{
};

TEST_F(LateCallerLockTest, FinalizeLetsTheRunningCallTakeTheLockItHolds)
{
    LateCaller caller;
    Event started;
    std::atomic<bool> ranPython{false};
    caller.callLater([&] {
        started.set();
        GILSafety gil; // held by the finalizing thread
        ranPython = PyRun_SimpleString("late_caller_value = 1\n") == 0;
    });
    ASSERT_TRUE(started.wait());
    caller.finalize();
    EXPECT_TRUE(ranPython);
    EXPECT_EQ(PyGILState_Check(), 1);
}

std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// The threads started since `before` that are still alive. A joined thread can
// stay listed for a moment after pthread_join returns, so this waits (bounded)
// until at most `expected` new threads remain.
std::set<std::string> newThreads(const std::set<std::string> &before, size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        std::set<std::string> fresh;
        for (const std::string &id : threadIds())
            if (!before.count(id))
                fresh.insert(id);
        if (fresh.size() <= expected || std::chrono::steady_clock::now() >= deadline)
            return fresh;
        std::this_thread::yield();
    }
}

TEST(LateCallerTest, FirstUseByTwoThreadsAtOnceStartsOneWorker)
{
    // A sanitizer's runtime may start a thread of its own with the process's
    // first thread (ThreadSanitizer does): one started and joined first makes it
    // part of `before`, so only the worker counts.
    std::thread([] {}).join();
    const std::set<std::string> before = threadIds();
    Event go;
    LateCaller *seen[2] = {nullptr, nullptr};
    std::vector<std::thread> users;
    for (int i = 0; i < 2; ++i)
    {
        users.emplace_back([&, i] {
            go.wait();
            seen[i] = &LateCaller::getInstance();
        });
    }
    go.set();
    for (std::thread &user : users)
        user.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(newThreads(before, 1).size(), 1u);

    Event ran;
    LateCaller::getInstance().callLater([&] { ran.set(); });
    EXPECT_TRUE(ran.wait());
}

// --- A process that never calls finalize --------------------------------------

const char *const kChildVariable = "ROVIVEVE_LATE_CALLER_CHILD";

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Run by the test below as a child process: leaves the module's worker inside a
// call, with three calls queued, and ends the process without finalize. The call
// waits until the interpreter's exit has begun.
TEST(LateCallerExitTest, ChildEndsWithoutFinalize)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "runs as the child process of ProcessThatNeverFinalizesExitsCleanly";
    {
        GILSafety gil;
        // Registered after the module's own hook, so it runs before it.
        ASSERT_EQ(PyRun_SimpleString("import atexit, threading, roviveve\n"
                                     "exit_started = threading.Event()\n"
                                     "atexit.register(exit_started.set)\n"),
                  0);
    }
    static Event running;
    LateCaller &worker = LateCaller::getInstance();
    worker.callLater([] {
        GILSafety gil;
        say("call started");
        running.set();
        PyRun_SimpleString("exit_started.wait(60)\n");
        say("call finished");
    });
    ASSERT_TRUE(running.wait());
    for (int i = 0; i < 3; ++i)
    {
        auto captured = std::shared_ptr<int>(new int(i), [](int *value) {
            delete value;
            say("released");
        });
        worker.callLater([captured] { say("dropped call ran"); });
    }
}

TEST(LateCallerExitTest, ProcessThatNeverFinalizesExitsCleanly)
{
    const char *binary = std::getenv("ROVIVEVE_TEST_BINARY");
    std::string path = binary ? binary : "/proc/self/exe";
    std::string filter = "--gtest_filter=LateCallerExitTest.ChildEndsWithoutFinalize";
    std::vector<char *> argv = {path.data(), filter.data(), nullptr};
    std::vector<std::string> environment;
    for (char **variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back(std::string(kChildVariable) + "=1");
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0);

    std::string output;
    Event closed;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(out[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(got));
        closed.set();
    });
    const bool ended = closed.wait(std::chrono::seconds(40));
    if (!ended)
        kill(child, SIGKILL);
    reader.join();
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_TRUE(ended) << "the child hung at exit:\n" << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    // The running call finished during the exit, after the queued calls had been
    // dropped (releasing their captures) without running.
    size_t at = output.find("call started\n");
    ASSERT_NE(at, std::string::npos) << output;
    for (int i = 0; i < 3; ++i)
    {
        at = output.find("released\n", at + 1);
        ASSERT_NE(at, std::string::npos) << output;
    }
    EXPECT_NE(output.find("call finished\n", at), std::string::npos) << output;
    EXPECT_EQ(output.find("dropped call ran"), std::string::npos) << output;
}

} // namespace
