#include "MarketData.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "../server/Support.h"

namespace standin {
namespace marketdata {

namespace {

constexpr long long kMinute = 60;
constexpr long long kHour = 3600;
constexpr long long kDay = 86400;
/// The path starts on 1990-01-01 (no ticks before) and its daily knots end in 2100.
constexpr long long kFirstDay = 7305;
constexpr long long kDayCount = 40178;
/// Every open minute has kFewestTicks to kMostTicks ticks, at whole seconds.
constexpr int kFewestTicks = 10;
constexpr int kMostTicks = 30;

std::uint64_t mix(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t hashText(const std::string &text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

/// The numbers of one seed and instrument start from this base.
std::uint64_t baseOf(std::uint64_t seed, const Instrument &instrument)
{
    return mix(seed ^ hashText(instrument.name));
}

/// A deterministic number for (base, stream, key).
std::uint64_t hashAt(std::uint64_t base, std::uint64_t stream, long long key)
{
    return mix(mix(base ^ stream) ^ static_cast<std::uint64_t>(key));
}

/// A deterministic number for (seed, instrument, stream, key).
std::uint64_t hashOf(std::uint64_t seed, const Instrument &instrument, std::uint64_t stream, long long key)
{
    return hashAt(baseOf(seed, instrument), stream, key);
}

/// Uniform in [-1, 1).
double signedUnit(std::uint64_t h) { return static_cast<double>(h >> 11) / 4503599627370496.0 - 1.0; }

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

/// Trading days start at 21:00 UTC: a time's trading day is the calendar day of
/// the time three hours later.
constexpr long long kDayShift = 3 * kHour;
/// Minutes per hour and the most ticks per minute: the bridges' key strides.
constexpr long long kStride = 64;

/// Uniform in [0, 1).
double unit(std::uint64_t h) { return static_cast<double>(h >> 11) / 9007199254740992.0; }

/// What the path of one instrument and seed is made from: its number base, the
/// daily knots of its walk (each day steps from the day before, pulled a little
/// back to the base level), its price scale and spread in the last digit, and
/// the extra ticks per minute of the minutes of an hour (turned per hour).
struct PathData
{
    std::uint64_t base = 0;
    std::vector<double> walk;
    double scale = 1.0;
    long long spread = 0;
    int minuteExtra[60] = {};
    long long minuteExtraSum = 0;
};

std::shared_ptr<const PathData> makePath(std::uint64_t seed, const Instrument &instrument)
{
    auto path = std::make_shared<PathData>();
    path->base = baseOf(seed, instrument);
    path->walk.resize(kDayCount + 1);
    double level = 0.0;
    for (long long d = 0; d <= kDayCount; ++d)
    {
        path->walk[d] = level;
        level = level * 0.995 + 0.004 * signedUnit(hashOf(seed, instrument, 1, d));
    }
    path->scale = std::pow(10.0, instrument.digits);
    path->spread = std::llround(instrument.spreadPoints * instrument.pointSize * path->scale);
    for (int j = 0; j < 60; ++j)
    {
        path->minuteExtra[j] = static_cast<int>(hashAt(path->base, 5, j) % 11);
        path->minuteExtraSum += path->minuteExtra[j];
    }
    return path;
}

/// The paths made so far. Never destroyed: a session's history thread or the
/// live-price thread may read a path while the process exits.
class Paths
{
public:
    std::shared_ptr<const PathData> get(std::uint64_t seed, const Instrument &instrument)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto &slot = mPaths[std::make_tuple(seed, instrument.name)];
        if (!slot)
            slot = makePath(seed, instrument);
        return slot;
    }

private:
    std::mutex mMutex;
    std::map<std::tuple<std::uint64_t, std::string>, std::shared_ptr<const PathData>> mPaths;
};

Paths &paths()
{
    static Paths *all = new Paths();
    return *all;
}

/// A period of the path with its prices in the last digit: bids; asks are a
/// spread above.
struct Node
{
    long long start = 0, end = 0; ///< [start, end)
    long long open = 0, high = 0, low = 0, close = 0;
    long long volume = 0;
    long long lastTick = 0;
};

/// The prices of `count` periods that go from `open` to `close` within [low,
/// high], in `prices` (count + 1 of them: period i opens at prices[i] and closes
/// at prices[i + 1]): a random walk pinned at both ends, as wide as the range
/// allows. The walk's steps are the numbers of (base, stream, key * kStride + i).
void bridge(std::uint64_t base, std::uint64_t stream, long long key, long long open, long long close,
            long long low, long long high, int count, std::vector<long long> &prices)
{
    prices.assign(static_cast<std::size_t>(count) + 1, open);
    prices[count] = close;
    if (count < 2)
        return;
    std::vector<double> walk(static_cast<std::size_t>(count) + 1, 0.0);
    for (int i = 1; i <= count; ++i)
        walk[i] = walk[i - 1] + signedUnit(hashAt(base, stream, key * kStride + i));
    // As wide as the tightest of its points allows, times a share of that.
    double widest = 1e300;
    for (int i = 1; i < count; ++i)
    {
        const double pinned = walk[i] - walk[count] * i / count;
        const double line = open + static_cast<double>(close - open) * i / count;
        if (pinned > 1e-12)
            widest = std::min(widest, (high - line) / pinned);
        else if (pinned < -1e-12)
            widest = std::min(widest, (line - low) / -pinned);
        walk[i] = pinned;
    }
    if (widest > 1e299)
        widest = 0.0;
    const double width = widest * (0.55 + 0.45 * unit(hashAt(base, stream + 1, key)));
    for (int i = 1; i < count; ++i)
    {
        const double line = open + static_cast<double>(close - open) * i / count;
        prices[i] = std::min(high, std::max(low, std::llround(line + width * walk[i])));
    }
}

/// The periods `children` (their times, tick counts and last ticks set) of
/// `parent`, their prices made within the parent's: the first opens at its
/// open, the last closes at its close, one reaches its high and one its low.
void split(std::uint64_t base, std::uint64_t stream, long long key, const Node &parent, std::vector<Node> &children)
{
    const int count = static_cast<int>(children.size());
    if (count == 0)
        return;
    std::vector<long long> prices;
    bridge(base, stream, key, parent.open, parent.close, parent.low, parent.high, count, prices);
    int highest = 0, lowest = 0;
    for (int i = 0; i < count; ++i)
    {
        Node &child = children[i];
        child.open = prices[i];
        child.close = prices[i + 1];
        const long long top = std::max(child.open, child.close);
        const long long bottom = std::min(child.open, child.close);
        const std::uint64_t h = hashAt(base, stream + 2, key * kStride + i);
        child.high = top + static_cast<long long>(unit(h) * 0.3 * static_cast<double>(parent.high - top));
        child.low = bottom - static_cast<long long>(unit(mix(h)) * 0.3 * static_cast<double>(bottom - parent.low));
        if (top > std::max(children[highest].open, children[highest].close))
            highest = i;
        if (bottom < std::min(children[lowest].open, children[lowest].close))
            lowest = i;
    }
    children[highest].high = parent.high;
    children[lowest].low = parent.low;
}

/// The path of one instrument, read period by period. Keeps the last trading
/// day and hour it split, as bars are mostly read in runs.
class Reader
{
public:
    Reader(std::uint64_t seed, const Instrument &instrument)
        : mInstrument(instrument), mPath(paths().get(seed, instrument))
    {
    }

    const PathData &path() const { return *mPath; }

    /// The ticks of minute `minute` (a minute the instrument trades).
    int tickCount(long long minute) const
    {
        const long long hour = floorDiv(minute, 60);
        const int extra = static_cast<int>(hashAt(mPath->base, 2, hour) % 11);
        const int turn = static_cast<int>(hashAt(mPath->base, 4, hour) % 60);
        return kFewestTicks + extra + mPath->minuteExtra[(minute - hour * 60 + turn) % 60];
    }
    long long hourVolume(long long hour) const
    {
        return 60 * (kFewestTicks + static_cast<long long>(hashAt(mPath->base, 2, hour) % 11)) +
               mPath->minuteExtraSum;
    }
    /// The time of the tick `i` of the `count` of a minute: one in each of
    /// `count` equal slots of it. Where the market opens (the week, or the
    /// instrument's hours) the first tick is at the open itself: the price at
    /// the open is known from its first second.
    long long tickTime(long long minute, int i, int count) const
    {
        const long long start = minute * kMinute;
        if (i == 0 && !marketOpen(mInstrument, start - 1))
            return start;
        const long long slot = kMinute / count;
        return start + i * slot + static_cast<long long>(hashAt(mPath->base, 3, start + i) % slot);
    }
    long long minuteLastTick(long long minute) const
    {
        const int count = tickCount(minute);
        return tickTime(minute, count - 1, count);
    }

    /// Whether the instrument trades through the hour `hour` (hours are whole:
    /// the market opens and closes on the hour).
    bool hourOpen(long long hour) const { return marketOpen(mInstrument, hour * kHour); }

    /// The trading day `day` (the number of the calendar day it ends on); false
    /// when the instrument does not trade that day.
    bool day(long long day, Node &node)
    {
        if (!loadDay(day))
            return false;
        node = mDay;
        return true;
    }
    /// The hours the instrument trades of the trading day `day` (loaded).
    const std::vector<Node> &hoursOfDay(long long day)
    {
        loadDay(day);
        if (!mDayHoursSplit)
        {
            split(mPath->base, 50, day, mDay, mDayHours);
            mDayHoursSplit = true;
        }
        return mDayHours;
    }
    /// The minutes of an hour of `hoursOfDay`.
    const std::vector<Node> &minutesOf(const Node &hour)
    {
        const long long index = floorDiv(hour.start, kHour);
        if (mMinutesOf != index || !mMinutesLoaded)
        {
            mMinutes.assign(60, Node());
            for (int i = 0; i < 60; ++i)
            {
                Node &minute = mMinutes[i];
                const long long m = index * 60 + i;
                minute.start = m * kMinute;
                minute.end = minute.start + kMinute;
                minute.volume = tickCount(m);
                minute.lastTick = minuteLastTick(m);
            }
            split(mPath->base, 60, index, hour, mMinutes);
            mMinutesOf = index;
            mMinutesLoaded = true;
        }
        return mMinutes;
    }
    /// The ticks (bids, in the last digit) of a minute of `minutesOf`.
    void ticksOf(const Node &minute, std::vector<std::pair<long long, long long>> &ticks) const
    {
        const long long m = floorDiv(minute.start, kMinute);
        const int count = static_cast<int>(minute.volume);
        std::vector<long long> prices;
        bridge(mPath->base, 70, m, minute.open, minute.close, minute.low, minute.high, count - 1, prices);
        // The high and the low are reached inside the minute where the ends do
        // not reach them.
        long long most = prices[0], least = prices[0];
        int highest = 1, lowest = 1;
        for (int i = 0; i < count; ++i)
        {
            most = std::max(most, prices[i]);
            least = std::min(least, prices[i]);
            if (i > 0 && i < count - 1)
            {
                if (prices[i] > prices[highest])
                    highest = i;
                if (prices[i] < prices[lowest])
                    lowest = i;
            }
        }
        if (lowest == highest)
            lowest = highest == 1 ? 2 : 1;
        if (most < minute.high)
            prices[highest] = minute.high;
        if (least > minute.low)
            prices[lowest] = minute.low;
        ticks.clear();
        for (int i = 0; i < count; ++i)
            ticks.emplace_back(tickTime(m, i, count), prices[i]);
    }

    Bar bar(const Node &node) const
    {
        Bar bar;
        bar.time = node.start;
        bar.lastTick = node.lastTick;
        bar.bidOpen = price(node.open);
        bar.bidHigh = price(node.high);
        bar.bidLow = price(node.low);
        bar.bidClose = price(node.close);
        bar.askOpen = price(node.open + mPath->spread);
        bar.askHigh = price(node.high + mPath->spread);
        bar.askLow = price(node.low + mPath->spread);
        bar.askClose = price(node.close + mPath->spread);
        bar.volume = node.volume;
        return bar;
    }
    Tick tick(long long time, long long bid) const
    {
        Tick tick;
        tick.time = time;
        tick.bid = price(bid);
        tick.ask = price(bid + mPath->spread);
        return tick;
    }
    double price(long long units) const { return static_cast<double>(units) / mPath->scale; }

private:
    /// The level of the walk at the start of trading day `day`, in the last digit.
    long long level(long long day) const
    {
        const long long index = std::min(std::max(day - 1 - kFirstDay, 0LL), kDayCount);
        return std::llround(mInstrument.basePrice * std::exp(mPath->walk[index]) * mPath->scale);
    }

    bool loadDay(long long day)
    {
        if (mDayLoaded && mDayNumber == day)
            return mDayOpen;
        mDayLoaded = true;
        mDayNumber = day;
        mDayHoursSplit = false;
        mDayHours.clear();
        const long long first = day * 24 - 3;
        for (long long hour = first; hour < first + 24; ++hour)
            if (hourOpen(hour))
            {
                Node node;
                node.start = hour * kHour;
                node.end = node.start + kHour;
                node.volume = hourVolume(hour);
                node.lastTick = minuteLastTick(hour * 60 + 59);
                mDayHours.push_back(node);
            }
        mDayOpen = !mDayHours.empty();
        if (!mDayOpen)
            return false;
        // The day goes from its level towards the next day's, and reaches
        // out a little beyond both.
        mDay = Node();
        mDay.start = first * kHour;
        mDay.end = mDay.start + kDay;
        mDay.open = level(day);
        mDay.close = level(day + 1);
        const double reach = 0.0025 * static_cast<double>(mDay.open);
        mDay.high = std::max(mDay.open, mDay.close) +
                    static_cast<long long>((0.15 + unit(hashAt(mPath->base, 40, day))) * reach);
        mDay.low = std::min(mDay.open, mDay.close) -
                   static_cast<long long>((0.15 + unit(hashAt(mPath->base, 41, day))) * reach);
        for (const Node &hour : mDayHours)
            mDay.volume += hour.volume;
        mDay.lastTick = mDayHours.back().lastTick;
        return true;
    }

    const Instrument &mInstrument;
    std::shared_ptr<const PathData> mPath;
    bool mDayLoaded = false, mDayOpen = false, mDayHoursSplit = false;
    long long mDayNumber = 0;
    Node mDay;
    std::vector<Node> mDayHours;
    bool mMinutesLoaded = false;
    long long mMinutesOf = 0;
    std::vector<Node> mMinutes;
};

/// Adds `part` (later in time) to `total`.
void merge(bool &has, Bar &total, const Bar &part)
{
    if (!has)
    {
        long long time = total.time;
        total = part;
        total.time = time;
        has = true;
        return;
    }
    total.bidHigh = std::max(total.bidHigh, part.bidHigh);
    total.bidLow = std::min(total.bidLow, part.bidLow);
    total.askHigh = std::max(total.askHigh, part.askHigh);
    total.askLow = std::min(total.askLow, part.askLow);
    total.bidClose = part.bidClose;
    total.askClose = part.askClose;
    total.lastTick = part.lastTick;
    total.volume += part.volume;
}

Bar tickBar(const Tick &tick)
{
    Bar bar;
    bar.time = tick.time;
    bar.lastTick = tick.time;
    bar.bidOpen = bar.bidHigh = bar.bidLow = bar.bidClose = tick.bid;
    bar.askOpen = bar.askHigh = bar.askLow = bar.askClose = tick.ask;
    bar.volume = 1;
    return bar;
}

/// Walks the path's periods that meet [from, to), from the largest down: a
/// period inside the range is handed whole to `whole`, the ticks of a minute
/// that the range cuts one by one to `tick`.
template <class Whole, class OneTick>
void walkRange(Reader &reader, long long from, long long to, Whole whole, OneTick tick)
{
    if (from >= to)
        return;
    std::vector<std::pair<long long, long long>> ticks;
    for (long long day = floorDiv(from + kDayShift, kDay); day * kDay - kDayShift < to; ++day)
    {
        Node node;
        if (!reader.day(day, node))
            continue;
        if (from <= node.start && node.end <= to)
        {
            whole(node);
            continue;
        }
        // Copied: splitting an hour of another day would replace them.
        const std::vector<Node> hours = reader.hoursOfDay(day);
        for (const Node &hour : hours)
        {
            if (hour.end <= from || hour.start >= to)
                continue;
            if (from <= hour.start && hour.end <= to)
            {
                whole(hour);
                continue;
            }
            for (const Node &minute : reader.minutesOf(hour))
            {
                if (minute.end <= from || minute.start >= to)
                    continue;
                if (from <= minute.start && minute.end <= to)
                {
                    whole(minute);
                    continue;
                }
                reader.ticksOf(minute, ticks);
                for (const auto &t : ticks)
                    if (t.first >= from && t.first < to)
                        tick(reader.tick(t.first, t.second));
            }
        }
    }
}

/// The ticks of [from, to), in time order.
void ticksIn(Reader &reader, long long from, long long to, std::vector<Tick> &result)
{
    std::vector<std::pair<long long, long long>> ticks;
    for (long long day = floorDiv(from + kDayShift, kDay); day * kDay - kDayShift < to; ++day)
    {
        Node node;
        if (!reader.day(day, node))
            continue;
        const std::vector<Node> hours = reader.hoursOfDay(day);
        for (const Node &hour : hours)
        {
            if (hour.end <= from || hour.start >= to)
                continue;
            for (const Node &minute : reader.minutesOf(hour))
            {
                if (minute.end <= from || minute.start >= to)
                    continue;
                reader.ticksOf(minute, ticks);
                for (const auto &t : ticks)
                    if (t.first >= from && t.first < to)
                        result.push_back(reader.tick(t.first, t.second));
            }
        }
    }
}

/// The aggregate of the ticks of [from, to), `bar.time` being `from`; false when
/// there is none.
bool spanOf(Reader &reader, long long from, long long to, Bar &bar)
{
    bar = Bar();
    bar.time = from;
    bool has = false;
    walkRange(
        reader, from, to, [&](const Node &node) { merge(has, bar, reader.bar(node)); },
        [&](const Tick &tick) { merge(has, bar, tickBar(tick)); });
    return has;
}

} // namespace

const std::vector<Instrument> &instruments()
{
    // The instruments the server quotes, by offer id: the trading book takes its
    // offers from here (their trading terms are the book's, trading/Seed.cpp).
    // Never destroyed: a session's history thread or the live-price thread may
    // read them while the process exits.
    static const std::vector<Instrument> *list = new std::vector<Instrument>{
        {"EUR/USD", 1, 5, 0.0001, 1.0850, 1.4},  {"USD/JPY", 2, 3, 0.01, 148.50, 1.6},
        {"GBP/USD", 3, 5, 0.0001, 1.2650, 1.8},  {"USD/CHF", 4, 5, 0.0001, 0.8800, 1.9},
        {"AUD/USD", 5, 5, 0.0001, 0.6550, 1.5},  {"XAU/USD", 6, 2, 0.01, 2030.0, 40.0},
        {"EUR/GBP", 7, 5, 0.0001, 0.8580, 1.7},  {"USD/CAD", 8, 5, 0.0001, 1.3550, 2.0},
        {"NZD/USD", 9, 5, 0.0001, 0.6080, 2.2},  {"EUR/JPY", 10, 3, 0.01, 161.10, 2.1},
        {"GBP/JPY", 11, 3, 0.01, 187.80, 3.0},   {"XAG/USD", 12, 3, 0.001, 22.90, 25.0},
        {"US30", 13, 0, 1.0, 38500.0, 3.0},      {"GER30", 14, 1, 0.1, 16750.0, 16.0, 7, 15},
    };
    return *list;
}

const Instrument *findInstrument(const std::string &name)
{
    for (const Instrument &instrument : instruments())
        if (instrument.name == name)
            return &instrument;
    return nullptr;
}

bool parseTimeframe(const std::string &id, Timeframe &timeframe)
{
    if (id.size() < 2)
        return false;
    const std::string digits = id.substr(1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0' || digits.size() > 2)
        return false;
    const int size = std::stoi(digits);
    auto one = [&](Unit unit, std::initializer_list<int> sizes) {
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            return false;
        timeframe.unit = unit;
        timeframe.size = size;
        return true;
    };
    switch (id[0])
    {
    case 't': return one(Unit::Tick, {1});
    case 'm': return one(Unit::Minute, {1, 5, 15, 30});
    case 'H': return one(Unit::Hour, {1, 2, 3, 4, 6, 8});
    case 'D': return one(Unit::Day, {1});
    case 'W': return one(Unit::Week, {1});
    case 'M': return one(Unit::Month, {1});
    default: return false;
    }
}

long long periodStart(const Timeframe &timeframe, long long time)
{
    switch (timeframe.unit)
    {
    case Unit::Tick: return time;
    case Unit::Minute: return floorDiv(time, kMinute * timeframe.size) * kMinute * timeframe.size;
    case Unit::Hour: return floorDiv(time, kHour * timeframe.size) * kHour * timeframe.size;
    case Unit::Day: return tradingDayStart(time);
    case Unit::Week:
    {
        // From the start of Monday's trading day.
        const long long days = floorDiv(time + kDayShift, kDay);
        return (days - (weekdayFromDays(days) + 6) % 7) * kDay - kDayShift;
    }
    case Unit::Month:
    {
        long long year;
        unsigned month, day;
        civilFromDays(floorDiv(time + kDayShift, kDay), year, month, day);
        return daysFromCivil(year, month, 1) * kDay - kDayShift;
    }
    }
    return time;
}

long long nextPeriod(const Timeframe &timeframe, long long start)
{
    switch (timeframe.unit)
    {
    case Unit::Tick: return start + 1;
    case Unit::Minute: return start + kMinute * timeframe.size;
    case Unit::Hour: return start + kHour * timeframe.size;
    case Unit::Day: return start + kDay;
    case Unit::Week: return start + 7 * kDay;
    case Unit::Month:
    {
        long long year;
        unsigned month, day;
        civilFromDays(floorDiv(start + kDayShift, kDay), year, month, day);
        if (++month > 12)
        {
            month = 1;
            ++year;
        }
        return daysFromCivil(year, month, 1) * kDay - kDayShift;
    }
    }
    return start + 1;
}

bool marketOpen(long long time)
{
    if (time < kFirstDay * kDay || time >= (kFirstDay + kDayCount - 1) * kDay)
        return false;
    // Trading days Monday to Friday: from Sunday 21:00 to Friday 21:00 UTC.
    const unsigned weekday = weekdayFromDays(tradingDay(time));
    return weekday != 0 && weekday != 6;
}

bool marketOpen(const Instrument &instrument, long long time)
{
    if (!marketOpen(time))
        return false;
    const long long hour = (time - floorDiv(time, kDay) * kDay) / kHour;
    return hour >= instrument.opensAt && hour < instrument.closesAt;
}

long long openedAt(const Instrument &instrument, long long time)
{
    if (!marketOpen(instrument, time))
        return time;
    // Back hour by hour: a stretch of trading lasts a week at most.
    long long hour = floorDiv(time, kHour) * kHour;
    for (int step = 0; step < 24 * 7 && marketOpen(instrument, hour - 1); ++step)
        hour -= kHour;
    return hour;
}

long long nextOpen(const Instrument &instrument, long long time)
{
    if (marketOpen(instrument, time))
        return time;
    // On hour by hour: a closed stretch lasts a weekend and a day at most.
    long long hour = floorDiv(time, kHour) * kHour + kHour;
    for (int step = 0; step < 24 * 7; ++step, hour += kHour)
        if (marketOpen(instrument, hour))
            return hour;
    return 0;
}

long long tradingDay(long long time) { return floorDiv(time + kDayShift, kDay); }

long long tradingDayStart(long long time) { return tradingDay(time) * kDay - kDayShift; }

double roundPrice(const Instrument &instrument, double price)
{
    static const double scales[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double scale = instrument.digits >= 0 && instrument.digits <= 8 ? scales[instrument.digits]
                                                                           : std::pow(10.0, instrument.digits);
    return std::round(price * scale) / scale;
}

std::vector<Tick> Generator::ticks(const Instrument &instrument, long long from, long long to) const
{
    std::vector<Tick> result;
    Reader reader(mSeed, instrument);
    ticksIn(reader, from, to, result);
    return result;
}

bool Generator::lastTick(const Instrument &instrument, long long time, Tick &tick) const
{
    Reader reader(mSeed, instrument);
    std::vector<Tick> found;
    // Back to the last hour the instrument trades, then minute by minute: each
    // minute it trades has ticks.
    long long at = time;
    for (int step = 0; step < 15 * 24; ++step)
    {
        if (!marketOpen(instrument, at))
        {
            at = floorDiv(at, kHour) * kHour - 1;
            continue;
        }
        const long long minute = floorDiv(at, kMinute);
        for (long long m = minute; m > minute - 2; --m)
        {
            found.clear();
            ticksIn(reader, m * kMinute, std::min(at + 1, (m + 1) * kMinute), found);
            if (!found.empty())
            {
                tick = found.back();
                return true;
            }
        }
        at = (minute - 1) * kMinute - 1;
    }
    return false;
}

bool Generator::quoteAt(const Instrument &instrument, long long time, Quote &quote) const
{
    if (!lastTick(instrument, time, quote.tick))
        return false;
    // The day is the one trading at `time` (it turns at 21:00 UTC, before its
    // first tick); where the market is closed, the day of the last tick.
    const long long day = tradingDayStart(marketOpen(instrument, time) ? time : quote.tick.time);
    if (!span(instrument, day, quote.tick.time + 1, quote.day))
    {
        // No tick of the day yet: its range is the price it stands at.
        quote.day = tickBar(quote.tick);
        quote.day.time = day;
        quote.day.volume = 0;
    }
    return true;
}

bool Generator::span(const Instrument &instrument, long long from, long long to, Bar &bar) const
{
    Reader reader(mSeed, instrument);
    return spanOf(reader, from, to, bar);
}

bool Generator::bar(const Instrument &instrument, const Timeframe &timeframe, long long start, Bar &bar,
                    long long last) const
{
    if (timeframe.unit == Unit::Tick)
        return false;
    long long end = nextPeriod(timeframe, start);
    if (last < end - 1)
        end = last + 1;
    if (!span(instrument, start, end, bar))
        return false;
    bar.time = start;
    return true;
}

std::vector<Bar> Generator::bars(const Instrument &instrument, const Timeframe &timeframe, long long from,
                                 long long to, int maxBars, long long now) const
{
    std::vector<Bar> result;
    to = std::min(to, now); // nothing after the present
    const std::size_t limit = maxBars > 0 ? static_cast<std::size_t>(maxBars) : 0;
    const long long earliest = std::max(from, kFirstDay * kDay);
    Reader reader(mSeed, instrument);
    if (timeframe.unit == Unit::Tick)
    {
        // Minute by minute backwards from `to`.
        std::vector<Tick> found;
        for (long long minute = floorDiv(to, kMinute); minute * kMinute + kMinute > earliest; --minute)
        {
            if (from == 0 && limit == 0 && result.size() >= 300)
                break;
            if (!marketOpen(instrument, minute * kMinute))
            {
                // The closed hours have nothing: on to the hour before.
                minute = floorDiv(minute, 60) * 60;
                continue;
            }
            found.clear();
            ticksIn(reader, std::max(minute * kMinute, earliest), std::min(to + 1, (minute + 1) * kMinute), found);
            for (auto it = found.rbegin(); it != found.rend(); ++it)
            {
                if (limit && result.size() >= limit)
                    break;
                Bar bar = tickBar(*it);
                bar.volume = 0;
                result.push_back(bar);
            }
            if (limit && result.size() >= limit)
                break;
        }
    }
    else
    {
        for (long long start = periodStart(timeframe, to); start >= periodStart(timeframe, earliest);)
        {
            if (limit && result.size() >= limit)
                break;
            if (from == 0 && limit == 0 && result.size() >= 300)
                break;
            long long end = nextPeriod(timeframe, start);
            if (now < end - 1)
                end = now + 1;
            Bar found;
            if (spanOf(reader, start, end, found))
            {
                found.time = start;
                result.push_back(found);
            }
            else if (timeframe.unit == Unit::Minute || timeframe.unit == Unit::Hour)
            {
                // A closed stretch: on to the last hour before it that trades.
                long long at = start - 1;
                for (int step = 0; step < 15 * 24 && !marketOpen(instrument, at) && at >= earliest; ++step)
                    at = floorDiv(at, kHour) * kHour - 1;
                start = periodStart(timeframe, std::min(at, start - 1));
                continue;
            }
            start = periodStart(timeframe, start - 1);
        }
    }
    std::reverse(result.begin(), result.end());
    return result;
}

std::vector<DepthQuote> Generator::depth(const std::vector<Instrument> &list, long long time) const
{
    static const char *const originators[] = {"LP1", "LP2", "LP3", "LP4"};
    std::vector<DepthQuote> quotes;
    for (const Instrument &instrument : list)
    {
        Quote now;
        if (!quoteAt(instrument, time, now))
            continue;
        const Tick &tick = now.tick;
        const Bar &day = now.day;

        DepthQuote quote;
        quote.time = tick.time;
        quote.symbolId = instrument.symbolId;
        quote.volume = static_cast<int>(day.volume);
        for (int side = 0; side < 2; ++side)
        {
            // Each level lies one to three points further from the market than
            // the one before it.
            double step = 0.0;
            for (int level = 0; level < 3; ++level)
            {
                const std::uint64_t h = hashOf(mSeed, instrument, 30 + side, tick.time * 4 + level);
                DepthPrice price;
                price.ask = side == 0;
                price.bid = side == 1;
                if (level > 0)
                    step += instrument.pointSize * static_cast<double>(1 + h % 3);
                price.rate = roundPrice(instrument, side == 0 ? tick.ask + step : tick.bid - step);
                price.amount = 1000000.0 * static_cast<double>(1 + (h >> 8) % 5) * (level + 1);
                price.condition = level < 2 ? "A" : "I";
                price.originator = originators[(h >> 16) % 4];
                quote.prices.push_back(price);
            }
        }
        DepthPrice low;
        low.low = true;
        low.rate = day.bidLow;
        low.condition = "I";
        low.originator = "SERVER";
        quote.prices.push_back(low);
        DepthPrice high;
        high.high = true;
        high.rate = day.bidHigh;
        high.condition = "I";
        high.originator = "SERVER";
        quote.prices.push_back(high);
        quotes.push_back(quote);
    }
    return quotes;
}

} // namespace marketdata
} // namespace standin
