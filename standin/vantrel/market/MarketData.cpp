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

/// The daily knots of the walk of one instrument and seed: each day steps from
/// the day before, pulled a little back to the base level.
class DailyWalks
{
public:
    std::shared_ptr<const std::vector<double>> get(std::uint64_t seed, const Instrument &instrument)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto &slot = mWalks[std::make_tuple(seed, instrument.name)];
        if (!slot)
        {
            auto walk = std::make_shared<std::vector<double>>(kDayCount + 1);
            double level = 0.0;
            for (long long d = 0; d <= kDayCount; ++d)
            {
                (*walk)[d] = level;
                level = level * 0.995 + 0.004 * signedUnit(hashOf(seed, instrument, 1, d));
            }
            slot = walk;
        }
        return slot;
    }

private:
    std::mutex mMutex;
    std::map<std::tuple<std::uint64_t, std::string>, std::shared_ptr<const std::vector<double>>> mWalks;
};

DailyWalks &dailyWalks()
{
    static DailyWalks *walks = new DailyWalks(); // outlives detached session threads
    return *walks;
}

/// Bars already aggregated, per seed, instrument and period number (of one
/// length per cache: hours, days).
class BarCache
{
public:
    bool find(std::uint64_t seed, const std::string &name, long long period, bool &has, Bar &bar)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mBars.find(std::make_tuple(seed, name, period));
        if (found == mBars.end())
            return false;
        has = found->second.first;
        bar = found->second.second;
        return true;
    }
    void store(std::uint64_t seed, const std::string &name, long long period, bool has, const Bar &bar)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBars.size() > 200000)
            mBars.clear();
        mBars[std::make_tuple(seed, name, period)] = std::make_pair(has, bar);
    }

private:
    std::mutex mMutex;
    std::map<std::tuple<std::uint64_t, std::string, long long>, std::pair<bool, Bar>> mBars;
};

BarCache &hourCache()
{
    static BarCache *cache = new BarCache();
    return *cache;
}

/// Days too: a long request (years of months or weeks) would otherwise go
/// through more hours than the hour cache keeps, each time.
BarCache &dayCache()
{
    static BarCache *cache = new BarCache();
    return *cache;
}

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

} // namespace

const std::vector<Instrument> &instruments()
{
    // The instruments the server quotes, by offer id: the trading book takes its
    // offers from here (their trading terms are the book's, trading/Market.cpp).
    static const std::vector<Instrument> list = {
        {"EUR/USD", 1, 5, 0.0001, 1.0850, 1.4},  {"USD/JPY", 2, 3, 0.01, 148.50, 1.6},
        {"GBP/USD", 3, 5, 0.0001, 1.2650, 1.8},  {"USD/CHF", 4, 5, 0.0001, 0.8800, 1.9},
        {"AUD/USD", 5, 5, 0.0001, 0.6550, 1.5},  {"XAU/USD", 6, 2, 0.01, 2030.0, 40.0},
        {"EUR/GBP", 7, 5, 0.0001, 0.8580, 1.7},  {"USD/CAD", 8, 5, 0.0001, 1.3550, 2.0},
        {"NZD/USD", 9, 5, 0.0001, 0.6080, 2.2},  {"EUR/JPY", 10, 3, 0.01, 161.10, 2.1},
        {"GBP/JPY", 11, 3, 0.01, 187.80, 3.0},   {"XAG/USD", 12, 3, 0.001, 22.90, 25.0},
        {"US30", 13, 0, 1.0, 38500.0, 3.0},      {"GER30", 14, 1, 0.1, 16750.0, 16.0},
    };
    return list;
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
    case Unit::Day: return floorDiv(time, kDay) * kDay;
    case Unit::Week:
    {
        const long long days = floorDiv(time, kDay);
        return (days - weekdayFromDays(days)) * kDay;
    }
    case Unit::Month:
    {
        long long year;
        unsigned month, day;
        civilFromDays(floorDiv(time, kDay), year, month, day);
        return daysFromCivil(year, month, 1) * kDay;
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
        civilFromDays(floorDiv(start, kDay), year, month, day);
        if (++month > 12)
        {
            month = 1;
            ++year;
        }
        return daysFromCivil(year, month, 1) * kDay;
    }
    }
    return start + 1;
}

bool marketOpen(long long time)
{
    const long long days = floorDiv(time, kDay);
    if (days < kFirstDay || days >= kFirstDay + kDayCount)
        return false;
    const long long hour = (time - days * kDay) / kHour;
    switch (weekdayFromDays(days))
    {
    case 5: return hour < 22;  // Friday
    case 6: return false;      // Saturday
    case 0: return hour >= 22; // Sunday
    default: return true;
    }
}

double roundPrice(const Instrument &instrument, double price)
{
    static const double scales[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double scale = instrument.digits >= 0 && instrument.digits <= 8 ? scales[instrument.digits]
                                                                           : std::pow(10.0, instrument.digits);
    return std::round(price * scale) / scale;
}

double Generator::midOf(const Instrument &instrument, std::uint64_t base, const std::vector<double> &walk,
                        long long time)
{
    // The daily walk, between its knots...
    const long long days = floorDiv(time, kDay);
    long long index = days - kFirstDay;
    double level;
    if (index < 0)
        level = walk.front();
    else if (index >= kDayCount)
        level = walk.back();
    else
    {
        const double f = static_cast<double>(time - days * kDay) / kDay;
        level = walk[index] * (1.0 - f) + walk[index + 1] * f;
    }
    // ... with smooth moves of hours and minutes on top, and a little noise per second.
    struct Octave
    {
        long long period;
        double amplitude;
    };
    static const Octave octaves[] = {{4 * kHour, 0.0015}, {30 * kMinute, 0.0006}, {5 * kMinute, 0.0003},
                                     {kMinute, 0.00012}};
    std::uint64_t stream = 10;
    for (const Octave &octave : octaves)
    {
        const long long knot = floorDiv(time, octave.period);
        double f = static_cast<double>(time - knot * octave.period) / octave.period;
        f = f * f * (3.0 - 2.0 * f);
        const double a = signedUnit(hashAt(base, stream, knot));
        const double b = signedUnit(hashAt(base, stream, knot + 1));
        level += octave.amplitude * (a * (1.0 - f) + b * f);
        ++stream;
    }
    level += 0.00003 * signedUnit(hashAt(base, 20, time));
    return instrument.basePrice * std::exp(level);
}

std::vector<Tick> Generator::ticks(const Instrument &instrument, long long from, long long to) const
{
    std::vector<Tick> result;
    const std::uint64_t base = baseOf(mSeed, instrument);
    std::shared_ptr<const std::vector<double>> walk;
    for (long long minute = floorDiv(from, kMinute); minute * kMinute < to; ++minute)
    {
        const long long start = minute * kMinute;
        if (!marketOpen(start))
            continue;
        if (!walk)
            walk = dailyWalks().get(mSeed, instrument);
        // The minute's ticks: one in each of `count` equal slots of it.
        const int count = kFewestTicks + static_cast<int>(hashAt(base, 2, minute) % (kMostTicks - kFewestTicks + 1));
        const long long slot = kMinute / count;
        for (int i = 0; i < count; ++i)
        {
            const long long time =
                start + i * slot + static_cast<long long>(hashAt(base, 3, minute * kMinute + i) % slot);
            if (time < from || time >= to)
                continue;
            const double spread = instrument.spreadPoints * instrument.pointSize;
            Tick tick;
            tick.time = time;
            tick.bid = roundPrice(instrument, midOf(instrument, base, *walk, time) - spread / 2.0);
            tick.ask = roundPrice(instrument, tick.bid + spread);
            result.push_back(tick);
        }
    }
    return result;
}

bool Generator::lastTick(const Instrument &instrument, long long time, Tick &tick) const
{
    long long minute = floorDiv(time, kMinute);
    for (long long step = 0; step < 14 * 24 * 60; ++step, --minute)
    {
        std::vector<Tick> found = ticks(instrument, minute * kMinute, std::min(time + 1, (minute + 1) * kMinute));
        if (!found.empty())
        {
            tick = found.back();
            return true;
        }
    }
    return false;
}

bool Generator::quoteAt(const Instrument &instrument, long long time, Quote &quote) const
{
    if (!lastTick(instrument, time, quote.tick))
        return false;
    span(instrument, floorDiv(quote.tick.time, kDay) * kDay, quote.tick.time + 1, quote.day);
    return true;
}

bool Generator::minuteBar(const Instrument &instrument, long long minute, Bar &bar) const
{
    bar = Bar();
    bar.time = minute * kMinute;
    bool has = false;
    for (const Tick &tick : ticks(instrument, minute * kMinute, (minute + 1) * kMinute))
        merge(has, bar, tickBar(tick));
    return has;
}

bool Generator::hourBar(const Instrument &instrument, long long hour, Bar &bar) const
{
    bool has = false;
    if (hourCache().find(mSeed, instrument.name, hour, has, bar))
        return has;
    // The aggregate of the hour's minute bars, which is the aggregate of its ticks.
    bar = Bar();
    bar.time = hour * kHour;
    for (const Tick &tick : ticks(instrument, hour * kHour, (hour + 1) * kHour))
        merge(has, bar, tickBar(tick));
    hourCache().store(mSeed, instrument.name, hour, has, bar);
    return has;
}

bool Generator::dayBar(const Instrument &instrument, long long day, Bar &bar) const
{
    bool has = false;
    if (dayCache().find(mSeed, instrument.name, day, has, bar))
        return has;
    // The aggregate of the day's hour bars.
    bar = Bar();
    bar.time = day * kDay;
    for (long long hour = day * 24; hour < (day + 1) * 24; ++hour)
    {
        Bar part;
        if (hourBar(instrument, hour, part))
            merge(has, bar, part);
    }
    dayCache().store(mSeed, instrument.name, day, has, bar);
    return has;
}

bool Generator::span(const Instrument &instrument, long long from, long long to, Bar &bar) const
{
    bar = Bar();
    bar.time = from;
    bool has = false;
    for (long long t = from; t < to;)
    {
        Bar part;
        if (t % kDay == 0 && t + kDay <= to)
        {
            if (dayBar(instrument, t / kDay, part))
                merge(has, bar, part);
            t += kDay;
        }
        else if (t % kHour == 0 && t + kHour <= to)
        {
            if (hourBar(instrument, t / kHour, part))
                merge(has, bar, part);
            t += kHour;
        }
        else if (t % kMinute == 0 && t + kMinute <= to)
        {
            if (minuteBar(instrument, t / kMinute, part))
                merge(has, bar, part);
            t += kMinute;
        }
        else
        {
            // The ticks of a minute that ends after `to` (or a start inside a minute).
            const long long stop = std::min(to, (floorDiv(t, kMinute) + 1) * kMinute);
            for (const Tick &tick : ticks(instrument, t, stop))
                merge(has, bar, tickBar(tick));
            t = stop;
        }
    }
    return has;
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
    if (timeframe.unit == Unit::Tick)
    {
        // Minute by minute backwards from `to`.
        for (long long minute = floorDiv(to, kMinute); minute * kMinute + kMinute > earliest; --minute)
        {
            if (from == 0 && limit == 0 && result.size() >= 300)
                break;
            std::vector<Tick> found =
                ticks(instrument, std::max(minute * kMinute, earliest), std::min(to + 1, (minute + 1) * kMinute));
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
            Bar found;
            if (bar(instrument, timeframe, start, found, now))
                result.push_back(found);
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
