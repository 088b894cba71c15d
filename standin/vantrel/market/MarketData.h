#pragma once

// The simulated server's prices: one deterministic path per instrument and seed,
// from which every quote, tick, bar and depth-of-market entry is read. The same
// seed gives the same prices in every run, and all timeframes agree: a bar of any
// timeframe is the aggregate of the one-minute bars in its period, and a
// one-minute bar is the aggregate of its ticks.
//
// Times are UTC seconds since 1970-01-01 (secondsToOle of Support.h turns them
// into OLE dates). The trading day runs from 21:00 UTC to 21:00 UTC; the market
// trades Monday to Friday, from Sunday 21:00 to Friday 21:00 UTC, and an
// instrument may trade only some hours of its days (GER30: 07:00 to 15:00 UTC).
// Outside its hours an instrument has no ticks, so periods there have no bar.
//
// The path is made from the top down: each trading day's open, high, low, close
// and tick count come first, then its hours within them, each hour's minutes
// within the hour, each minute's ticks within the minute. A bar of any timeframe
// costs what its period's days, hours or minutes cost, not what its ticks do.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {
namespace marketdata {

/// An instrument the server quotes.
struct Instrument
{
    std::string name; ///< "EUR/USD"
    int symbolId = 0; ///< the server's number of the instrument (also its offer id)
    int digits = 5;
    double pointSize = 0.0001;
    double basePrice = 1.0; ///< the level the path moves around
    double spreadPoints = 2.0; ///< ask minus bid, in points
    /// The hours (UTC) of each trading day it trades: from `opensAt` to
    /// `closesAt` (0 to 24: all day).
    int opensAt = 0;
    int closesAt = 24;
};

/// The instruments of the server, in the order of their symbol ids.
const std::vector<Instrument> &instruments();
/// The instrument of that name, or null.
const Instrument *findInstrument(const std::string &name);

enum class Unit
{
    Tick,
    Minute,
    Hour,
    Day,   ///< the trading day, from 21:00 UTC
    Week,  ///< weeks start on Sunday 21:00 UTC
    Month, ///< the trading days of a month, from 21:00 UTC of the day before its first
};

struct Timeframe
{
    Unit unit = Unit::Minute;
    int size = 1;
};

/// The timeframe of an id: "t1", "m<n>" (n of 1, 5, 15, 30), "H<n>" (1, 2, 3,
/// 4, 6, 8), "D1", "W1", "M1". False for anything else.
bool parseTimeframe(const std::string &id, Timeframe &timeframe);
/// The start of the period of `timeframe` that holds `time` (for ticks, `time`).
long long periodStart(const Timeframe &timeframe, long long time);
/// The start of the period after the one that starts at `start`.
long long nextPeriod(const Timeframe &timeframe, long long start);
/// Whether the market is open at `time`: Sunday 21:00 to Friday 21:00 UTC, from
/// 1990 on.
bool marketOpen(long long time);
/// Whether `instrument` trades at `time`: the market is open and the time lies
/// in the instrument's hours. The one rule of market hours: the offers' trading
/// status, the order checks, the price path and the live prices all ask it.
bool marketOpen(const Instrument &instrument, long long time);
/// Where `instrument` trades at `time`: the start of that stretch of trading,
/// its market's last open (markets open on the hour). Where it does not trade,
/// `time` itself.
long long openedAt(const Instrument &instrument, long long time);
/// When `instrument` trades next from `time` on: `time` itself where it trades,
/// else its market's next open (on the hour); 0 when it never trades again.
long long nextOpen(const Instrument &instrument, long long time);
/// The trading day that holds `time`: the number (days since 1970-01-01) of the
/// calendar day it ends on, at 21:00 UTC.
long long tradingDay(long long time);
/// The start of the trading day that holds `time` (21:00 UTC of the day before).
long long tradingDayStart(long long time);

struct Tick
{
    long long time = 0;
    double bid = 0.0;
    double ask = 0.0;
};

struct Bar
{
    long long time = 0;     ///< start of the period
    long long lastTick = 0; ///< time of the period's last tick
    double bidOpen = 0.0, bidHigh = 0.0, bidLow = 0.0, bidClose = 0.0;
    double askOpen = 0.0, askHigh = 0.0, askLow = 0.0, askClose = 0.0;
    long long volume = 0; ///< number of ticks
};

/// Where an instrument stands at a time: its last tick and its trading day so far.
struct Quote
{
    Tick tick;
    Bar day; ///< the trading day's ticks up to and including `tick` (see quoteAt)
};

/// One price of a depth-of-market quote.
struct DepthPrice
{
    bool bid = false, ask = false, low = false, high = false;
    double rate = 0.0;
    double amount = 0.0;
    std::string condition;  ///< "A" (tradable) or "I" (indicative)
    std::string originator; ///< the liquidity provider
};

/// A depth-of-market quote of one instrument.
struct DepthQuote
{
    long long time = 0;
    int symbolId = 0;
    int volume = 0;
    std::vector<DepthPrice> prices;
};

/// The prices of one seed. Cheap to copy; thread-safe. Every quote the server
/// gives comes from here: the trading book's offers and their live moves, the
/// market-data snapshots and price-history downloads, depth of market.
class Generator
{
public:
    explicit Generator(std::uint64_t seed) : mSeed(seed) {}

    /// The ticks in [from, to), in time order.
    std::vector<Tick> ticks(const Instrument &instrument, long long from, long long to) const;
    /// The last tick at or before `time` (searching back at most two weeks);
    /// false when there is none.
    bool lastTick(const Instrument &instrument, long long time, Tick &tick) const;
    /// The last tick at or before `time` with the day so far (the offers' bid,
    /// ask, high, low and volume): the trading day of `time` where the
    /// instrument trades then (none of its ticks yet: its range is the tick's
    /// bid, its count 0), else the last tick's; false when there is no tick.
    bool quoteAt(const Instrument &instrument, long long time, Quote &quote) const;
    /// The bar of the period that starts at `start` (a period start of the
    /// timeframe, not a tick timeframe), of its ticks up to and including `last`
    /// (a bar still in progress at `last` holds no later tick); false when there
    /// is no such tick.
    bool bar(const Instrument &instrument, const Timeframe &timeframe, long long start, Bar &bar,
             long long last = LLONG_MAX) const;
    /// The bars (for a tick timeframe: one bar per tick, open, high, low and
    /// close being the tick's price, volume 0) whose times lie in [from, to], at
    /// most `maxBars` of them (the latest ones; no limit when not positive), in
    /// time order. `from` may be 0 for no lower bound, the search then stops after
    /// `maxBars` bars. Nothing after `now` exists yet: the bar in progress at
    /// `now` holds its ticks up to `now` only.
    std::vector<Bar> bars(const Instrument &instrument, const Timeframe &timeframe, long long from,
                          long long to, int maxBars, long long now = LLONG_MAX) const;
    /// The depth of market of the instruments at `time`: one quote per
    /// instrument that has a tick by then, each with three ask levels, three bid
    /// levels, then the day's low and high.
    std::vector<DepthQuote> depth(const std::vector<Instrument> &instruments, long long time) const;

private:
    /// The aggregate of the ticks in [from, to), `bar.time` being `from`; false
    /// when there is none.
    bool span(const Instrument &instrument, long long from, long long to, Bar &bar) const;

    std::uint64_t mSeed;
};

/// Rounds a price to the instrument's digits.
double roundPrice(const Instrument &instrument, double price);

} // namespace marketdata
} // namespace standin
