// The simulated server's prices: stable per seed, consistent between timeframes,
// bars on their timeframe's boundaries; and the readers over its answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <vantrel/IK4VLevel2MarketDataUpdatesReader.h>
#include <vantrel/IK4VMarketDataSnapshotResponseReader.h>
#include <vantrel/IK4VPermissionChecker.h>
#include <vantrel/IK4VSystemPropertiesReader.h>

#include "../../standin/vantrel/answers/Answers.h"
#include "../../standin/vantrel/providers/LoginRules.h"
#include "../../standin/vantrel/market/MarketData.h"
#include "../../standin/vantrel/server/Settings.h"
#include "../../standin/vantrel/server/Support.h"
#include "../../standin/vantrel/time/Clock.h"

namespace {

using namespace standin;
using namespace standin::marketdata;

// 2024-03-05 (a Tuesday) 00:00 UTC.
const long long kTuesday = daysFromCivil(2024, 3, 5) * 86400;

// Returns a reference to the instrument found for the name EUR/USD, looked up again on every call,
// for tests that need one instrument without further set-up.
const Instrument &eurusd() { return *findInstrument("EUR/USD"); }

// Parses a timeframe id such as "m15" or "H4"; a failed parse is reported with the id as a
// non-fatal failure, so the calling test goes on with whatever parseTimeframe left in the result.
Timeframe tf(const char *id)
{
    Timeframe timeframe;
    EXPECT_TRUE(parseTimeframe(id, timeframe)) << id;
    return timeframe;
}

// Compares every Bar field one assertion at a time, so a mismatch names the exact price, time or
// count that differs; prices are compared exactly, with no tolerance.
void expectSameBar(const Bar &a, const Bar &b)
{
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.lastTick, b.lastTick);
    EXPECT_EQ(a.bidOpen, b.bidOpen);
    EXPECT_EQ(a.bidHigh, b.bidHigh);
    EXPECT_EQ(a.bidLow, b.bidLow);
    EXPECT_EQ(a.bidClose, b.bidClose);
    EXPECT_EQ(a.askOpen, b.askOpen);
    EXPECT_EQ(a.askHigh, b.askHigh);
    EXPECT_EQ(a.askLow, b.askLow);
    EXPECT_EQ(a.askClose, b.askClose);
    EXPECT_EQ(a.volume, b.volume);
}

// The ids are a unit letter plus a size, and case matters: m is minute, M month, H hour, while h
// is rejected. Only some sizes are accepted (m7 and D2 fail), a leading zero as in m01 fails, and
// so does the empty id.
TEST(StandinMarketData, TimeframeIds)
{
    const struct
    {
        const char *id;
        bool valid;
        Unit unit;
        int size;
    } cases[] = {
        {"t1", true, Unit::Tick, 1},   {"m1", true, Unit::Minute, 1}, {"m15", true, Unit::Minute, 15},
        {"H4", true, Unit::Hour, 4},   {"D1", true, Unit::Day, 1},    {"W1", true, Unit::Week, 1},
        {"M1", true, Unit::Month, 1},  {"m7", false, Unit::Tick, 0},  {"h1", false, Unit::Tick, 0},
        {"D2", false, Unit::Tick, 0},  {"", false, Unit::Tick, 0},    {"m01", false, Unit::Tick, 0},
    };
    for (const auto &c : cases)
    {
        Timeframe timeframe;
        EXPECT_EQ(parseTimeframe(c.id, timeframe), c.valid) << c.id;
        // Unit and size are compared only for accepted ids; the table's values for rejected ones
        // are not checked.
        if (c.valid)
        {
            EXPECT_EQ(timeframe.unit, c.unit) << c.id;
            EXPECT_EQ(timeframe.size, c.size) << c.id;
        }
    }
}

// Worked example with t = 13:47:31 on the Tuesday: intraday periods round down to multiples of
// their length counted from midnight UTC, so m15 gives 13:45 and H4 gives 12:00.
TEST(StandinMarketData, PeriodsStartOnTheTimeframesBoundaries)
{
    const long long t = kTuesday + 13 * 3600 + 47 * 60 + 31; // 13:47:31
    EXPECT_EQ(periodStart(tf("m1"), t), kTuesday + 13 * 3600 + 47 * 60);
    EXPECT_EQ(periodStart(tf("m15"), t), kTuesday + 13 * 3600 + 45 * 60);
    EXPECT_EQ(periodStart(tf("H1"), t), kTuesday + 13 * 3600);
    EXPECT_EQ(periodStart(tf("H4"), t), kTuesday + 12 * 3600);
    // Days, weeks and months are trading days, which start at 21:00 UTC.
    const long long sunday = kTuesday - 2 * 86400 + 21 * 3600; // 2024-03-03 21:00
    // At 13:47 on Tuesday, the D1 period is the trading day that began on Monday at 21:00, which
    // is kTuesday minus three hours. Tuesday 21:00 itself already starts the next day, while
    // 20:59:59 still belongs to the one before.
    EXPECT_EQ(periodStart(tf("D1"), t), kTuesday - 3 * 3600);
    EXPECT_EQ(periodStart(tf("D1"), kTuesday + 21 * 3600), kTuesday + 21 * 3600);
    EXPECT_EQ(tradingDayStart(kTuesday + 20 * 3600 + 3599), kTuesday - 3 * 3600);
    // A week starts on Sunday at 21:00, and one second before that instant still falls in the week
    // that began seven days earlier.
    EXPECT_EQ(periodStart(tf("W1"), t), sunday);
    EXPECT_EQ(periodStart(tf("W1"), sunday - 1), sunday - 7 * 86400);
    // A month's period starts at 21:00 on the last day of the month before, which is the 1st at
    // 00:00 minus three hours. Stepping from December's start therefore lands on 2024-12-31 21:00,
    // so the step crosses into the next year.
    EXPECT_EQ(periodStart(tf("M1"), t), daysFromCivil(2024, 3, 1) * 86400 - 3 * 3600);
    EXPECT_EQ(nextPeriod(tf("M1"), daysFromCivil(2024, 12, 1) * 86400 - 3 * 3600),
              daysFromCivil(2025, 1, 1) * 86400 - 3 * 3600);
    EXPECT_EQ(nextPeriod(tf("W1"), sunday), sunday + 7 * 86400);
}

// One market-hours check: an instrument name, a minute in UTC, and whether the market is expected
// to be open in it.
struct HoursCase
{
    const char *instrument;
    const char *when; // UTC
    bool open;
};

class StandinMarketHours : public ::testing::TestWithParam<HoursCase>
{
};

/// The one rule of market hours: Sunday 21:00 to Friday 21:00 UTC for all, GER30
/// only from 07:00 to 15:00 UTC of its days; no ticks outside them.
TEST_P(StandinMarketHours, TradesInItsHoursOnly)
{
    // The case time is parsed here inline because utc() is only declared further down the file;
    // the ASSERT stops the test unless all five fields were read.
    const HoursCase &c = GetParam();
    long long year;
    unsigned month, day, hour, minute;
    ASSERT_EQ(std::sscanf(c.when, "%lld-%u-%u %u:%u", &year, &month, &day, &hour, &minute), 5);
    const long long time = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
    const Instrument &instrument = *findInstrument(c.instrument);
    // The same minute is judged three ways, and the three must agree: marketOpen, whether any tick
    // is generated in the following 60 seconds, and whether exactly one m1 bar covers it. So an
    // open minute can never be without ticks.
    EXPECT_EQ(marketOpen(instrument, time), c.open);
    Generator generator(1);
    EXPECT_EQ(generator.ticks(instrument, time, time + 60).empty(), !c.open);
    EXPECT_EQ(generator.bars(instrument, tf("m1"), time, time + 59, 0).size(), c.open ? 1u : 0u);
}

// Each boundary is tested on both sides by a minute: the Friday 21:00 close, the Sunday 21:00
// open, and GER30's 07:00 start and 15:00 end. The last case lies before the start of the
// generated price path.
INSTANTIATE_TEST_SUITE_P(
    Hours, StandinMarketHours,
    ::testing::Values(HoursCase{"EUR/USD", "2024-06-07 20:59", true},  // Friday
                      HoursCase{"EUR/USD", "2024-06-07 21:00", false}, // Friday close
                      HoursCase{"EUR/USD", "2024-06-08 12:00", false}, // Saturday
                      HoursCase{"XAU/USD", "2024-06-09 20:59", false}, // Sunday evening
                      HoursCase{"EUR/USD", "2024-06-09 21:00", true},  // Sunday open
                      HoursCase{"US30", "2024-06-05 15:20", true},     HoursCase{"GER30", "2024-06-05 06:59", false},
                      HoursCase{"GER30", "2024-06-05 07:00", true},    HoursCase{"GER30", "2024-06-05 14:59", true},
                      HoursCase{"GER30", "2024-06-05 15:20", false},   HoursCase{"GER30", "2024-06-09 22:00", false},
                      HoursCase{"EUR/USD", "1989-12-29 12:00", false})); // before the path

/// "YYYY-MM-DD HH:MM" (UTC) in seconds.
long long utc(const char *when)
{
    // The fields start at zero, so a malformed string still yields a defined time while the failed
    // check names that string.
    long long year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0;
    EXPECT_EQ(std::sscanf(when, "%lld-%u-%u %u:%u", &year, &month, &day, &hour, &minute), 5) << when;
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

// Used by two suites. Here, opened is the expected start of the current stretch of trading; in
// StandinMarketNextOpens it is the expected next open instead.
struct OpenCase
{
    const char *instrument;
    const char *when;   // UTC
    const char *opened; // the stretch of trading's start; null: closed then
};

class StandinMarketOpens : public ::testing::TestWithParam<OpenCase>
{
};

/// Where an instrument trades, the start of its stretch of trading is its
/// market's last open, and the path's first tick lies at the open itself (the
/// price at the open); where it does not trade, the time itself.
TEST_P(StandinMarketOpens, OpenedAtItsLastOpenWithATickThere)
{
    const OpenCase &c = GetParam();
    const Instrument &instrument = *findInstrument(c.instrument);
    const long long time = utc(c.when);
    // For a closed market, openedAt is expected to return its argument unchanged.
    if (!c.opened)
    {
        EXPECT_EQ(openedAt(instrument, time), time);
        return;
    }
    const long long opened = utc(c.opened);
    EXPECT_EQ(openedAt(instrument, time), opened);
    // A fresh generator with seed 1 must find a tick stamped exactly at the open, so a stretch of
    // trading never starts with a gap before its first price.
    Tick tick;
    ASSERT_TRUE(Generator(1).lastTick(instrument, opened, tick));
    EXPECT_EQ(tick.time, opened);
}

// For EUR/USD and US30, any time in that week resolves to Sunday 2024-06-02 21:00, even the minute
// before Friday's close. GER30 restarts at 07:00 every day.
INSTANTIATE_TEST_SUITE_P(
    Opens, StandinMarketOpens,
    ::testing::Values(OpenCase{"EUR/USD", "2024-06-05 15:20", "2024-06-02 21:00"}, // a Wednesday
                      OpenCase{"EUR/USD", "2024-06-09 21:00", "2024-06-09 21:00"}, // Sunday open
                      OpenCase{"EUR/USD", "2024-06-07 20:59", "2024-06-02 21:00"}, // Friday before the close
                      OpenCase{"US30", "2024-06-03 00:00", "2024-06-02 21:00"},
                      OpenCase{"EUR/USD", "2024-06-08 12:00", nullptr},            // Saturday
                      OpenCase{"GER30", "2024-06-06 07:00", "2024-06-06 07:00"},
                      OpenCase{"GER30", "2024-06-06 14:59", "2024-06-06 07:00"},
                      OpenCase{"GER30", "2024-06-05 15:20", nullptr}));

class StandinMarketNextOpens : public ::testing::TestWithParam<OpenCase>
{
};

// OpenCase here: the instrument, a time, when it trades next from then on.
TEST_P(StandinMarketNextOpens, WhereItDoesNotTradeTheNextOpenIsTheFirstHourItTrades)
{
    const OpenCase &c = GetParam();
    const Instrument &instrument = *findInstrument(c.instrument);
    const long long time = utc(c.when);
    const long long opens = utc(c.opened);
    EXPECT_EQ(nextOpen(instrument, time), opens);
    EXPECT_TRUE(marketOpen(instrument, opens));
    // Besides the exact value, the second before a future open must be closed. This shows the
    // result is the first open second and not some later one.
    if (opens > time)
    {
        EXPECT_FALSE(marketOpen(instrument, opens - 1));
    }
}

// When the market is already open, the time itself is returned. For GER30, Friday after hours
// skips the weekend to Monday 07:00, and even the general Sunday 21:00 open still gives Monday
// 07:00.
INSTANTIATE_TEST_SUITE_P(
    NextOpens, StandinMarketNextOpens,
    ::testing::Values(OpenCase{"EUR/USD", "2024-06-05 15:20", "2024-06-05 15:20"}, // trades: now
                      OpenCase{"EUR/USD", "2024-06-07 21:00", "2024-06-09 21:00"}, // Friday's close
                      OpenCase{"EUR/USD", "2024-06-08 12:00", "2024-06-09 21:00"}, // Saturday
                      OpenCase{"EUR/USD", "2024-06-09 20:59", "2024-06-09 21:00"},
                      OpenCase{"GER30", "2024-06-05 15:20", "2024-06-06 07:00"},   // after its hours
                      OpenCase{"GER30", "2024-06-06 03:00", "2024-06-06 07:00"},   // before them
                      OpenCase{"GER30", "2024-06-07 15:00", "2024-06-10 07:00"},   // Friday after hours
                      OpenCase{"GER30", "2024-06-09 21:00", "2024-06-10 07:00"}));

// At 15:20 and at 20:00 on Wednesday, GER30 is closed. So quoteAt must report the same last tick
// and the same day bar for both, and that tick is before 15:00.
TEST(StandinMarketData, AClosedInstrumentStandsAtItsLastTick)
{
    Generator generator(1);
    const Instrument &ger30 = *findInstrument("GER30");
    const long long wednesday = daysFromCivil(2024, 6, 5) * 86400;
    Quote at, later;
    ASSERT_TRUE(generator.quoteAt(ger30, wednesday + 15 * 3600 + 20 * 60, at));
    ASSERT_TRUE(generator.quoteAt(ger30, wednesday + 20 * 3600, later));
    EXPECT_LT(at.tick.time, wednesday + 15 * 3600);
    EXPECT_EQ(at.tick.time, later.tick.time);
    EXPECT_EQ(at.tick.bid, later.tick.bid);
    expectSameBar(at.day, later.day);
    // Its hours' bars are all there are of its trading day.
    const auto hours = generator.bars(ger30, tf("H1"), wednesday - 3 * 3600, wednesday + 21 * 3600 - 1, 0);
    ASSERT_EQ(hours.size(), 8u);
    EXPECT_EQ(hours.front().time, wednesday + 7 * 3600);
    EXPECT_EQ(hours.back().time, wednesday + 14 * 3600);
    Bar day;
    // The D1 bar closes on the final tick of GER30's last hour, which is the same tick quoteAt
    // reported above.
    ASSERT_TRUE(generator.bar(ger30, tf("D1"), wednesday - 3 * 3600, day));
    EXPECT_EQ(day.lastTick, at.tick.time);
    EXPECT_EQ(day.bidClose, at.tick.bid);
}

TEST(StandinMarketData, StableForASeedAndDifferentForAnother)
{
    Generator one(1), again(1), other(2);
    const auto a = one.bars(eurusd(), tf("m1"), kTuesday, kTuesday + 3600, 0);
    const auto b = again.bars(eurusd(), tf("m1"), kTuesday, kTuesday + 3600, 0);
    const auto c = other.bars(eurusd(), tf("m1"), kTuesday, kTuesday + 3600, 0);
    // Requesting m1 bars from kTuesday to kTuesday + 3600 yields 61 bars, 00:00 through 01:00, so
    // a bar starting at the end time is included.
    ASSERT_EQ(a.size(), 61u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        expectSameBar(a[i], b[i]);
    ASSERT_EQ(c.size(), a.size());
    // More than 30 of the 61 closes must differ, so a new seed changes most of the path and not
    // just a few prices.
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i].bidClose != c[i].bidClose;
    EXPECT_GT(differing, 30);
}

// Each m1 bar is rebuilt from the ticks of its minute. Volume is the tick count, open and close
// are the first and last bids, the low and high enclose every bid, and the spread stays at
// spreadPoints * pointSize within 1e-9.
TEST(StandinMarketData, BarsAreAggregatesOfTheirTicks)
{
    Generator generator(7);
    const Instrument &instrument = eurusd();
    for (const Bar &bar : generator.bars(instrument, tf("m1"), kTuesday + 600, kTuesday + 1200, 0))
    {
        EXPECT_EQ(bar.time % 60, 0);
        const auto ticks = generator.ticks(instrument, bar.time, bar.time + 60);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(bar.volume, static_cast<long long>(ticks.size()));
        EXPECT_EQ(bar.bidOpen, ticks.front().bid);
        EXPECT_EQ(bar.bidClose, ticks.back().bid);
        EXPECT_EQ(bar.askClose, ticks.back().ask);
        EXPECT_EQ(bar.lastTick, ticks.back().time);
        for (const Tick &tick : ticks)
        {
            EXPECT_LE(bar.bidLow, tick.bid);
            EXPECT_GE(bar.bidHigh, tick.bid);
            EXPECT_NEAR(tick.ask - tick.bid, instrument.spreadPoints * instrument.pointSize, 1e-9);
        }
    }
}

TEST(StandinMarketData, EveryOpenMinuteTicksTenToThirtyTimes)
{
    Generator generator(1);
    // fewest starts at 60 so that any real count lowers it. Because both the limit of 10 and the
    // limit of 30 must actually be reached, the test checks the exact range and not merely bounds.
    std::size_t fewest = 60, most = 0;
    for (const Instrument &instrument : instruments())
        for (long long start = kTuesday + 9 * 3600; start < kTuesday + 11 * 3600; start += 60)
        {
            const auto ticks = generator.ticks(instrument, start, start + 60);
            fewest = std::min(fewest, ticks.size());
            most = std::max(most, ticks.size());
            // Tick times within a minute must strictly increase, so no two ticks share a second.
            for (std::size_t i = 1; i < ticks.size(); ++i)
                EXPECT_LT(ticks[i - 1].time, ticks[i].time) << instrument.name << " " << start;
        }
    EXPECT_EQ(fewest, 10u);
    EXPECT_EQ(most, 30u);
}

/// A bar of each larger timeframe is the aggregate of the one-minute bars of its period.
class StandinMarketDataConsistency : public ::testing::TestWithParam<const char *>
{
};

// now is Tuesday 20:00:17, so the current m1 bar is partial. Passing now to both bars calls cuts
// the large bars and the minute bars at the same instant. The week of extra range must still yield
// no tick after now.
TEST_P(StandinMarketDataConsistency, LargerBarAgreesWithItsMinuteBars)
{
    Generator generator(3);
    const Instrument &instrument = *findInstrument("USD/JPY");
    const Timeframe large = tf(GetParam());
    // Up to the present, inside a minute: the bar in progress holds the ticks so far.
    const long long now = kTuesday + 20 * 3600 + 17;
    const auto bars = generator.bars(instrument, large, 0, now + 7 * 86400, 3, now);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_LE(bars.back().lastTick, now);
    for (const Bar &bar : bars)
    {
        // Every bar must begin exactly on its timeframe's boundary.
        EXPECT_EQ(periodStart(large, bar.time), bar.time);
        const auto minutes =
            generator.bars(instrument, tf("m1"), bar.time, nextPeriod(large, bar.time) - 1, 0, now);
        ASSERT_FALSE(minutes.empty());
        // The sum starts from the first minute, which supplies the opens. Highs and lows are
        // folded in, while closes and the last tick come from the final minute. Volume is summed
        // again from zero, so the large bar must match field by field.
        Bar sum = minutes.front();
        for (const Bar &m : minutes)
        {
            sum.bidHigh = std::max(sum.bidHigh, m.bidHigh);
            sum.bidLow = std::min(sum.bidLow, m.bidLow);
            sum.askHigh = std::max(sum.askHigh, m.askHigh);
            sum.askLow = std::min(sum.askLow, m.askLow);
        }
        // The expected time is the large period's start, so the comparison does not hinge on where
        // the first minute bar begins.
        sum.time = bar.time;
        sum.bidClose = minutes.back().bidClose;
        sum.askClose = minutes.back().askClose;
        sum.lastTick = minutes.back().lastTick;
        sum.volume = 0;
        for (const Bar &m : minutes)
            sum.volume += m.volume;
        expectSameBar(bar, sum);
    }
}

INSTANTIATE_TEST_SUITE_P(Timeframes, StandinMarketDataConsistency,
                         ::testing::Values("m5", "m30", "H1", "H4", "D1", "W1", "M1"));

TEST(StandinMarketData, NoBarsWhileTheMarketIsClosed)
{
    Generator generator(1);
    // kTuesday plus four days is Saturday 00:00, and over that whole day there are neither H1 bars
    // nor ticks.
    const long long saturday = kTuesday + 4 * 86400;
    EXPECT_TRUE(generator.bars(eurusd(), tf("H1"), saturday, saturday + 86399, 0).empty());
    EXPECT_TRUE(generator.ticks(eurusd(), saturday, saturday + 86400).empty());
    // The latest bar before Sunday 21:00 is Friday 20:00, the last open hour.
    const auto last = generator.bars(eurusd(), tf("H1"), 0, saturday + 86400 + 20 * 3600, 2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last.back().time, saturday - 4 * 3600);
}

// In t1, each bar is one tick: its time, the bid as both open and close, the ask in the ask
// fields, and a volume of zero. The ten bars must equal the last ten ticks of the ten minutes up
// to `to`, in order.
TEST(StandinMarketData, TickSnapshotIsTheLatestTicksInOrder)
{
    Generator generator(1);
    const long long to = kTuesday + 3600;
    const auto bars = generator.bars(eurusd(), tf("t1"), 0, to, 10);
    ASSERT_EQ(bars.size(), 10u);
    const auto ticks = generator.ticks(eurusd(), to - 600, to + 1);
    ASSERT_GE(ticks.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
    {
        const Tick &tick = ticks[ticks.size() - 10 + i];
        EXPECT_EQ(bars[i].time, tick.time);
        EXPECT_EQ(bars[i].bidOpen, tick.bid);
        EXPECT_EQ(bars[i].bidClose, tick.bid);
        EXPECT_EQ(bars[i].askHigh, tick.ask);
        EXPECT_EQ(bars[i].volume, 0);
    }
}

TEST(StandinMarketData, DepthHasThreeLevelsPerSideAndTheDaysRange)
{
    Generator generator(1);
    const long long time = kTuesday + 10 * 3600 + 30;
    const auto quotes = generator.depth({eurusd(), *findInstrument("XAU/USD")}, time);
    ASSERT_EQ(quotes.size(), 2u);
    for (const DepthQuote &quote : quotes)
    {
        // The eight prices are laid out as follows: entries 0 to 2 are ask levels, 3 to 5 are bid
        // levels, 6 is the day's low and 7 the day's high. The best ask must lie above the best
        // bid, and the day's range must enclose the best bid.
        ASSERT_EQ(quote.prices.size(), 8u);
        // The quote's time may be earlier than the requested time, but never later.
        EXPECT_LE(quote.time, time);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(quote.prices[i].ask);
            EXPECT_TRUE(quote.prices[3 + i].bid);
            EXPECT_FALSE(quote.prices[i].originator.empty());
        }
        EXPECT_GT(quote.prices[0].rate, quote.prices[3].rate);
        EXPECT_TRUE(quote.prices[6].low);
        EXPECT_TRUE(quote.prices[7].high);
        EXPECT_LE(quote.prices[6].rate, quote.prices[3].rate);
        EXPECT_GE(quote.prices[7].rate, quote.prices[3].rate);
    }
}

// Sampled every seven minutes across the Tuesday for all instruments: asks must rise strictly from
// level to level and bids must fall strictly.
TEST(StandinMarketData, DepthLevelsGetWorseLevelByLevel)
{
    Generator generator(1);
    for (long long minute = 0; minute < 24 * 60; minute += 7)
        for (const DepthQuote &quote : generator.depth(instruments(), kTuesday + minute * 60))
        {
            ASSERT_EQ(quote.prices.size(), 8u);
            for (int i = 1; i < 3; ++i)
            {
                EXPECT_GT(quote.prices[i].rate, quote.prices[i - 1].rate) << quote.symbolId << " ask " << i;
                EXPECT_LT(quote.prices[3 + i].rate, quote.prices[2 + i].rate) << quote.symbolId << " bid " << i;
            }
        }
}

TEST(StandinAnswers, SnapshotReaderReadsTheBarsAndZeroOutOfRange)
{
    Generator generator(1);
    auto answer = std::make_shared<Answer>();
    // snapshotOf builds three H1 bars ending at kTuesday + 7200. The reader maps them by index:
    // getDate converts with secondsToOle and getBid is the bar's bid close.
    answer->snapshot = std::make_shared<SnapshotAnswer>(snapshotOf(generator, eurusd(), tf("H1"), 0, kTuesday + 7200, 3));
    IK4VResponse *response = new AnswerResponse(K4VResponseType::MarketDataSnapshot, "r1", answer);
    IK4VMarketDataSnapshotResponseReader *reader = createSnapshotReader(response);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->isBar());
    ASSERT_EQ(reader->size(), 3);
    EXPECT_EQ(reader->getDate(2), secondsToOle(kTuesday + 7200));
    EXPECT_EQ(reader->getBid(2), answer->snapshot->bars[2].bidClose);
    EXPECT_EQ(reader->getLastBarVolume(), answer->snapshot->bars[2].volume);
    // An index one past the end, or an index of -1, returns zero rather than failing.
    EXPECT_EQ(reader->getDate(3), 0.0);
    EXPECT_EQ(reader->getVolume(-1), 0);
    // The response outlives the reader: it is used again after this release and is released only
    // at the end.
    reader->release();
    // A reader of another kind is not made from it.
    EXPECT_EQ(createLevel2Reader(response), nullptr);
    response->release();
}

TEST(StandinAnswers, SystemPropertiesOfTheServer)
{
    auto answer = std::make_shared<Answer>();
    Settings settings = Settings::fromEnvironment();
    // The properties come from the environment's Settings, and BASE_CRNCY is expected to be the
    // first entry, with value USD.
    answer->systemProperties = std::make_shared<std::vector<SystemPropertyEntry>>(serverSystemProperties(settings));
    IK4VResponse *response = new AnswerResponse(K4VResponseType::GetSystemProperties, "", answer);
    IK4VSystemPropertiesReader *reader = createSystemPropertiesReader(response);
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader->findProperty("BASE_CRNCY"), "USD");
    EXPECT_EQ(reader->findProperty("NO_SUCH"), nullptr);
    EXPECT_EQ(reader->findProperty(nullptr), nullptr);
    // value starts as "x", so the later check shows that getProperty past the end sets the out
    // value to null as well as returning null.
    const char *value = "x";
    EXPECT_STREQ(reader->getProperty(0, &value), "BASE_CRNCY");
    EXPECT_STREQ(value, "USD");
    EXPECT_EQ(reader->getProperty(reader->size(), &value), nullptr);
    EXPECT_EQ(value, nullptr);
    reader->release();
    response->release();
}

/// Sets the server clock to `when` (UTC seconds), standing still, as a session would.
void setClock(long long when)
{
    // Only the clock fields are overridden on the environment's settings before clock::follow
    // applies them; with clockRuns false, the time stays fixed between calls.
    Settings settings = Settings::fromEnvironment();
    settings.fixedClock = true;
    settings.clockUtcSeconds = when;
    settings.clockRuns = false;
    clock::follow(settings);
}

TEST(StandinPermissions, AnswersPerInstrumentAndMode)
{
    using S = K4VPermissionStatus;
    // At Wednesday 15:20, EUR/USD is open and GER30 is past its hours. Answers differ by
    // operation: creating a market order is Enabled but changing one is Disabled, while unknown or
    // null symbols are Hidden.
    setClock(daysFromCivil(2024, 6, 5) * 86400 + 15 * 3600 + 20 * 60); // Wednesday 15:20
    IK4VPermissionChecker *checker = createPermissionChecker();
    EXPECT_EQ(checker->canCreateMarketOpenOrder("EUR/USD"), S::Enabled);
    EXPECT_EQ(checker->canChangeMarketOpenOrder("EUR/USD"), S::Disabled);
    EXPECT_EQ(checker->canCreateEntryOrder("GER30"), S::Disabled);
    EXPECT_EQ(checker->canDeleteEntryOrder("GER30"), S::Enabled);
    EXPECT_EQ(checker->canCreateNetCloseOrder("US30"), S::Hidden);
    EXPECT_EQ(checker->canJoinToNewContingencyGroup("EUR/USD"), S::Unknown);
    EXPECT_EQ(checker->canCreateMarketOpenOrder("NO/SUCH"), S::Hidden);
    EXPECT_EQ(checker->canCreateMarketOpenOrder(nullptr), S::Hidden);
    EXPECT_EQ(checker->canUseFluctuateTrailingForEntryLimit(), S::Hidden);
    // Where the market is closed (GER30 after its hours, everything at the
    // weekend), orders can go but none be made.
    setClock(daysFromCivil(2024, 6, 8) * 86400 + 12 * 3600); // Saturday
    // The same checker is used across clock changes, so its answers follow the current server
    // clock rather than a time read when it was created.
    EXPECT_EQ(checker->canCreateMarketOpenOrder("EUR/USD"), S::Disabled);
    EXPECT_EQ(checker->canCreateEntryOrder("XAU/USD"), S::Disabled);
    EXPECT_EQ(checker->canDeleteEntryOrder("EUR/USD"), S::Enabled);
    // At 09:00, GER30 is within its 07:00 to 15:00 hours, so entry orders can be created again.
    setClock(daysFromCivil(2024, 6, 5) * 86400 + 9 * 3600); // Wednesday 09:00
    EXPECT_EQ(checker->canCreateEntryOrder("GER30"), S::Enabled);
    // Puts the clock back to the environment's settings, so later tests do not see the fixed
    // Wednesday time.
    clock::follow(Settings::fromEnvironment());
    EXPECT_EQ(checker->canUseDynamicTrailingForLimit(), S::Disabled);
    checker->release();
}

} // namespace
