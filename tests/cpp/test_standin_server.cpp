// Internals of the simulated trading server that Python cannot reach: its
// dispatcher thread, its listener lists and its time-zone rules.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <vantrel/IAddRef.h>

#include "../../standin/vantrel/session/Dispatcher.h"
#include "../../standin/vantrel/session/ListenerList.h"
#include "../../standin/vantrel/server/Support.h"
#include "../../standin/vantrel/time/TimeZones.h"

namespace {

using namespace std::chrono_literals;
using standin::Dispatcher;

// The 50 tasks write `seen` and `threads` only on the dispatcher thread. The test reads them only
// after `waitIdle` has returned true.
TEST(StandinDispatcher, RunsTasksInOrderOnItsOwnThread)
{
    auto dispatcher = Dispatcher::start();
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(dispatcher->post([&, i] {
            seen.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    // `waitIdle` returns true once nothing is queued or running within the timeout, and false when
    // the timeout passes first.
    ASSERT_TRUE(dispatcher->waitIdle(5s));
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
    for (auto id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
    dispatcher->stop();
}

// The first task blocks until `go` is set. `stop()` must then return without waiting for it, and
// must destroy the second task that is still queued.
TEST(StandinDispatcher, StopReturnsWhileATaskIsRunningAndDropsTheQueue)
{
    auto dispatcher = Dispatcher::start();
    std::promise<void> entered, go;
    std::shared_future<void> goFuture = go.get_future().share();
    std::atomic<bool> laterRan{false};
    // The queued task captures a copy of this pointer. A use count of 1 after `stop()` shows that
    // the task object was destroyed, and not only skipped.
    auto token = std::make_shared<int>(0); // held by the queued task
    dispatcher->post([&, goFuture] {
        entered.set_value();
        // The 10-second bound ends the wait even if the test fails before it sets `go`.
        goFuture.wait_for(10s);
    });
    dispatcher->post([&laterRan, token] { laterRan = true; });
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);

    dispatcher->stop(); // must not wait for the running task
    EXPECT_EQ(token.use_count(), 1) << "the queued task was dropped by stop()";
    // After `stop()`, `post` refuses new tasks and returns false.
    EXPECT_FALSE(dispatcher->post([&laterRan] { laterRan = true; }));
    EXPECT_FALSE(dispatcher->waitIdle(0ms)) << "the first task is still running";

    go.set_value();
    // Once the running task ends, the dispatcher becomes idle. `laterRan` stays false because
    // neither the dropped task nor the refused task ever runs.
    EXPECT_TRUE(dispatcher->waitIdle(5s));
    EXPECT_FALSE(laterRan.load());
}

TEST(StandinDispatcher, HoldKeepsQueuedTasksWaiting)
{
    auto dispatcher = Dispatcher::start();
    std::atomic<int> ran{0};
    // While the hold is on, queued tasks wait. The 50 ms `waitIdle` therefore times out with
    // nothing run, and releasing the hold lets the task run.
    dispatcher->hold(true);
    dispatcher->post([&] { ++ran; });
    EXPECT_FALSE(dispatcher->waitIdle(50ms));
    EXPECT_EQ(ran.load(), 0);
    dispatcher->hold(false);
    EXPECT_TRUE(dispatcher->waitIdle(5s));
    EXPECT_EQ(ran.load(), 1);
    dispatcher->stop();
}

TEST(StandinDispatcher, FinishRunsWhatIsQueuedHeldOrNotAndTakesNoMore)
{
    auto dispatcher = Dispatcher::start();
    std::vector<int> seen;
    dispatcher->hold(true);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dispatcher->post([&seen, i] { seen.push_back(i); }));
    EXPECT_FALSE(dispatcher->waitIdle(20ms));

    // `finish` runs every queued task even while the hold is on. It also makes later `post` calls
    // return false.
    dispatcher->finish(); // the hold stays: the queue runs all the same
    EXPECT_FALSE(dispatcher->post([&seen] { seen.push_back(99); }));
    ASSERT_TRUE(dispatcher->waitIdle(5s));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    dispatcher->stop(); // nothing left to drop
    EXPECT_TRUE(dispatcher->waitIdle(0ms));
}

// `waitIdle` called from inside a task returns false at once, so a task never waits for its own
// end.
TEST(StandinDispatcher, WaitIdleOnItsOwnThreadDoesNotBlock)
{
    auto dispatcher = Dispatcher::start();
    std::promise<bool> answer;
    // `answer` lives on the test's stack. The test waits on the future before returning, so the
    // reference the task holds stays valid.
    dispatcher->post([&] { answer.set_value(dispatcher->waitIdle(5s)); });
    auto result = answer.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    dispatcher->stop();
}

// Counts references without deleting anything, so the test can use stack objects. It starts at 1
// for the test's own reference.
struct CountedListener : IAddRef
{
    std::atomic<long> count{1};
    int calls = 0;
    long addRef() override { return ++count; }
    long release() override { return --count; }
};

// Each `subscribe` adds a reference, even for a second subscription of the same listener: two
// subscriptions of `a` bring it to 3. A null listener adds nothing.
TEST(StandinListenerList, ReferencesFollowSubscriptions)
{
    CountedListener a, b;
    {
        standin::ListenerList<CountedListener> list;
        list.subscribe(nullptr);
        list.subscribe(&a);
        list.subscribe(&a);
        list.subscribe(&b);
        EXPECT_EQ(a.count.load(), 3);
        EXPECT_EQ(b.count.load(), 2);

        list.dispatch([](CountedListener *l) {
            ++l->calls;
            // During the call a listener holds the test's reference plus at least one from the
            // list.
            EXPECT_GE(l->count.load(), 2); // held for the call
        });
        EXPECT_EQ(a.calls, 1) << "a listener subscribed twice is called once";
        EXPECT_EQ(b.calls, 1);
        EXPECT_EQ(a.count.load(), 3);

        // Each `unsubscribe` removes one subscription and one reference. Extra or null calls
        // change nothing, which is why `a` falls to 1 and is no longer called.
        list.unsubscribe(&a);
        list.dispatch([](CountedListener *l) { ++l->calls; });
        EXPECT_EQ(a.calls, 2) << "still subscribed once";
        list.unsubscribe(&a);
        list.unsubscribe(&a); // not subscribed any more: nothing happens
        list.unsubscribe(nullptr);
        EXPECT_EQ(a.count.load(), 1);
        list.dispatch([](CountedListener *l) { ++l->calls; });
        EXPECT_EQ(a.calls, 2);
    }
    EXPECT_EQ(b.count.load(), 1) << "the list gives back what it holds when it ends";
}

// The local dates, as month and day, on which daylight time starts and ends in each year.
struct DaylightCase
{
    int year;
    unsigned startMonth, startDay, endMonth, endDay;
};

class StandinEasternDaylight : public ::testing::TestWithParam<DaylightCase>
{
};

TEST_P(StandinEasternDaylight, StartsAndEndsOnTheRulesSundays)
{
    const DaylightCase c = GetParam();
    long long start, end;
    ASSERT_TRUE(standin::usEasternDaylight(c.year, start, end));
    // The change at 2:00 local time is 07:00 UTC when starting from standard time (UTC-5) and
    // 06:00 UTC when ending from daylight time (UTC-4).
    EXPECT_EQ(start, standin::daysFromCivil(c.year, c.startMonth, c.startDay) * 86400 + 7 * 3600);
    EXPECT_EQ(end, standin::daysFromCivil(c.year, c.endMonth, c.endDay) * 86400 + 6 * 3600);
}

// The years cover each set of rules: from 2007, the second Sunday of March to the first Sunday of
// November; from 1987 to 2006, the first Sunday of April to the last Sunday of October; before
// that, the last Sunday of April.
INSTANTIATE_TEST_SUITE_P(Years, StandinEasternDaylight,
                         ::testing::Values(DaylightCase{2024, 3, 10, 11, 3}, DaylightCase{2007, 3, 11, 11, 4},
                                           DaylightCase{2021, 3, 14, 11, 7}, DaylightCase{2006, 4, 2, 10, 29},
                                           DaylightCase{1987, 4, 5, 10, 25}, DaylightCase{1986, 4, 27, 10, 26},
                                           DaylightCase{1970, 4, 26, 10, 25}),
                         [](const ::testing::TestParamInfo<DaylightCase> &info) {
                             return "Y" + std::to_string(info.param.year);
                         });

TEST(StandinEasternDaylight, NoneBefore1967)
{
    long long start, end;
    EXPECT_FALSE(standin::usEasternDaylight(1966, start, end));
}

TEST(StandinZones, EasternWallClockAroundTheChanges)
{
    const standin::Zone est{standin::Zone::Kind::UsEastern, 0};
    const long long day = standin::daysFromCivil(2024, 3, 10) * 86400;
    // 01:59:59 EST is 06:59:59 UTC; 02:30 does not exist and reads as standard time.
    EXPECT_EQ(standin::zoneToUtc(day + 1 * 3600 + 3599, est), day + 6 * 3600 + 3599);
    EXPECT_EQ(standin::zoneToUtc(day + 2 * 3600 + 1800, est), day + 7 * 3600 + 1800);
    // 03:00 is already daylight time, so it is 4 hours behind UTC: 07:00 UTC.
    EXPECT_EQ(standin::zoneToUtc(day + 3 * 3600, est), day + 7 * 3600);
    // 01:30 on 3 November 2024 happens twice; the first (daylight) one is taken.
    const long long fall = standin::daysFromCivil(2024, 11, 3) * 86400;
    // 01:30 plus 4 hours is 05:30 UTC. The reverse call maps 06:30 UTC, the second 01:30, to the
    // same wall time.
    EXPECT_EQ(standin::zoneToUtc(fall + 5400, est), fall + 5 * 3600 + 1800);
    EXPECT_EQ(standin::utcToZone(fall + 6 * 3600 + 1800, est), fall + 5400);
}

// A fixed offset is a sign, two-digit hours up to 24 and minutes. "-05:30" is -330 minutes and
// `describe` gives back the same text.
TEST(StandinZones, ParsesTheSettingsForms)
{
    standin::Zone zone;
    ASSERT_TRUE(standin::Zone::parse("-05:30", zone));
    EXPECT_EQ(zone.kind, standin::Zone::Kind::Fixed);
    EXPECT_EQ(zone.offsetMinutes, -330);
    EXPECT_EQ(zone.describe(), "-05:30");
    ASSERT_TRUE(standin::Zone::parse("EST", zone));
    EXPECT_EQ(zone.kind, standin::Zone::Kind::UsEastern);
    // In order, these are rejected for being: empty, lowercase, a one-digit hour, an hour out of
    // range, unsigned, and followed by extra characters.
    for (const char *bad : {"", "est", "+5:00", "+25:00", "05:00", "+05:00x"})
        EXPECT_FALSE(standin::Zone::parse(bad, zone)) << bad;
    EXPECT_EQ(zone.kind, standin::Zone::Kind::UsEastern) << "a bad text leaves the zone alone";
}

TEST(StandinDates, OleDatesKeepWholeSeconds)
{
    // 25569 is the number of days from 1899-12-30 to 1970-01-01.
    EXPECT_EQ(standin::secondsToOle(0), 25569.0);
    for (long long seconds : {-86401LL, -1LL, 0LL, 1LL, 1710054000LL, 253402300799LL})
        EXPECT_EQ(standin::oleToSeconds(standin::secondsToOle(seconds)), seconds) << seconds;
}

// Below zero, the whole part of an OLE date counts days back, and the fraction still counts time
// forward within that day.
TEST(StandinDates, BeforeTheOleEpochTheTimeOfDayCountsForward)
{
    // -1.25 is 1899-12-29 06:00: a day back, then a quarter of a day forward.
    const long long epoch = standin::daysFromCivil(1899, 12, 30) * 86400;
    EXPECT_EQ(standin::oleToSeconds(-1.25), epoch - 86400 + 6 * 3600);
    EXPECT_EQ(standin::secondsToOle(epoch - 86400 + 6 * 3600), -1.25);
    const long long june1800 = standin::daysFromCivil(1800, 6, 15) * 86400 + 12 * 3600;
    for (long long seconds : {june1800, june1800 + 1, epoch - 1, epoch - 86400, epoch, epoch + 3600})
        EXPECT_EQ(standin::oleToSeconds(standin::secondsToOle(seconds)), seconds) << seconds;
}

} // namespace
