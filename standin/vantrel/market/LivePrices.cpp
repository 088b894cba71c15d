#include "LivePrices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MarketData.h"
#include "../server/Support.h"
#include "../time/Clock.h"
#include "../trading/Market.h"
#include "../trading/SessionTrading.h"

namespace standin {
namespace liveprices {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Watch
{
    std::weak_ptr<Book> book;
    unsigned long long seed = 1;
    int periodMs = 1000;
};

/// What the thread keeps of one book it moves (only the thread touches it).
struct Feed
{
    std::weak_ptr<Book> book;
    unsigned long long seed = 1;
    SteadyClock::time_point due;
    long long clock = LLONG_MIN;              ///< the server clock at the last look
    std::map<std::string, long long> applied; ///< per instrument, the time of the path's tick last seen
};

class LiveFeed
{
public:
    void watch(long long id, const std::shared_ptr<Book> &book, unsigned long long seed, int periodMs)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWatches[id] = Watch{book, seed, std::max(periodMs, 1)};
            if (!mThread.joinable())
            {
                // A thread asked to end (and joined by whoever asked) keeps to
                // its own generation; this one runs until the next stop.
                const long long generation = mGeneration;
                ++mAlive;
                mThread = std::thread([this, generation] { run(generation); });
                registerExit();
            }
        }
        mChanged.notify_all();
    }

    void unwatch(long long id)
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mWatches.erase(id) || !mWatches.empty())
                return;
            ending = stopLocked();
        }
        mChanged.notify_all();
        join(std::move(ending));
    }

    void stop()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWatches.clear();
            ending = stopLocked();
        }
        mChanged.notify_all();
        join(std::move(ending));
    }

    bool running()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAlive > 0;
    }

    long long moves() const { return mMoves.load(); }

private:
    /// Asks the thread to end; hands back the thread for the caller to join,
    /// or nothing when the caller is that thread (it ends by itself).
    std::thread stopLocked()
    {
        ++mGeneration;
        if (mThread.joinable() && mThread.get_id() == std::this_thread::get_id())
        {
            mThread.detach();
            return std::thread();
        }
        return std::move(mThread);
    }

    static void join(std::thread thread)
    {
        if (thread.joinable())
            thread.join();
    }

    void registerExit()
    {
        static std::once_flag once;
        std::call_once(once, [] { std::atexit([] { instance().stop(); }); });
    }

    void run(long long generation)
    {
        std::map<Book *, Feed> feeds;
        std::unique_lock<std::mutex> lock(mMutex);
        while (generation == mGeneration)
        {
            // The books to move and the shortest period that asks for each.
            std::map<Book *, int> periods;
            std::map<Book *, Watch> watched;
            for (auto &entry : mWatches)
                if (std::shared_ptr<Book> book = entry.second.book.lock())
                {
                    auto found = periods.find(book.get());
                    if (found == periods.end() || entry.second.periodMs < found->second)
                        periods[book.get()] = entry.second.periodMs;
                    watched.emplace(book.get(), entry.second);
                }
            for (auto it = feeds.begin(); it != feeds.end();)
                it = periods.count(it->first) ? std::next(it) : feeds.erase(it);

            const SteadyClock::time_point now = SteadyClock::now();
            std::vector<std::pair<std::shared_ptr<Book>, Feed *>> due;
            SteadyClock::time_point next = now + std::chrono::hours(1);
            for (auto &entry : periods)
            {
                const std::chrono::milliseconds period(entry.second);
                auto found = feeds.find(entry.first);
                if (found == feeds.end())
                {
                    const Watch &w = watched[entry.first];
                    Feed feed;
                    feed.book = w.book;
                    feed.seed = w.seed;
                    feed.due = now + period;
                    found = feeds.emplace(entry.first, feed).first;
                }
                Feed &feed = found->second;
                if (feed.due > now + period)
                    feed.due = now + period; // a shorter period came
                if (feed.due <= now)
                {
                    if (std::shared_ptr<Book> book = feed.book.lock())
                        due.emplace_back(book, &feed);
                    feed.due = std::max(feed.due + period, now);
                }
                next = std::min(next, feed.due);
            }
            if (due.empty())
            {
                mChanged.wait_until(lock, next);
                continue;
            }
            lock.unlock();
            for (auto &entry : due)
                move(entry.first, *entry.second);
            due.clear();
            lock.lock();
        }
        --mAlive;
    }

    /// Moves the instruments of a book that trade now to the price path's latest
    /// tick at the server clock (with the trading day's range and tick count),
    /// those whose tick is new and differs from the quote; the offer's time is
    /// the tick's. An offer quoted while its market traded and closed since (or
    /// the other way round) is quoted again, at its last tick, so that it tells
    /// its trading status. While the clock stands still, or where the market is
    /// closed, nothing moves. Each new second of the clock reaches the book,
    /// which turns its trading day at 21:00 UTC whether a price moves or not.
    void move(const std::shared_ptr<Book> &book, Feed &feed)
    {
        const long long now = clock::nowSeconds();
        if (now == feed.clock)
            return;
        feed.clock = now;
        // The instruments whose offers show their market open.
        std::set<std::string> shownOpen;
        {
            std::lock_guard<std::mutex> lock(book->mutex);
            for (const Offer &offer : book->offers)
                if (offer.quotedOpen)
                    shownOpen.insert(offer.instrument);
        }
        // The path's new ticks, and the last ticks of the markets that opened or
        // closed, read before the book is changed.
        const marketdata::Generator path(feed.seed);
        std::map<std::string, marketdata::Quote> fresh;
        std::set<std::string> open;
        for (const marketdata::Instrument &instrument : marketdata::instruments())
        {
            const bool trades = marketdata::marketOpen(instrument, now);
            const bool turned = trades != (shownOpen.count(instrument.name) != 0);
            if (trades)
                open.insert(instrument.name);
            marketdata::Tick tick;
            if (!turned && (!trades || !path.lastTick(instrument, now, tick)))
                continue;
            long long &applied = feed.applied[instrument.name];
            if (!turned && tick.time == applied)
                continue; // no new tick: a price the test controls set stays
            marketdata::Quote quote;
            if (!path.quoteAt(instrument, now, quote))
                continue;
            applied = quote.tick.time;
            fresh[instrument.name] = quote;
        }
        const trading::Changes changes = trading::publish(book, [&]() {
            return trading::movePrices(*book, [&](const Offer &offer, trading::Quote &next) {
                auto found = fresh.find(offer.instrument);
                if (found == fresh.end())
                    return false;
                const bool trades = open.count(offer.instrument) != 0;
                const marketdata::Quote &quote = found->second;
                // A tick at the offer's price is news only when it brings
                // another trading day.
                const bool sameDay = marketdata::tradingDay(quote.day.time) == marketdata::tradingDay(oleToSeconds(offer.time));
                if (trades == offer.quotedOpen &&
                    (!trades || (quote.tick.bid == offer.bid && quote.tick.ask == offer.ask && sameDay)))
                    return false;
                next.bid = quote.tick.bid;
                next.ask = quote.tick.ask;
                next.time = secondsToOle(quote.tick.time);
                next.day = true;
                next.high = quote.day.bidHigh;
                next.low = quote.day.bidLow;
                next.volume = quote.day.volume;
                return true;
            });
        });
        if (!changes.empty())
            ++mMoves;
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<long long, Watch> mWatches;
    std::thread mThread;
    long long mGeneration = 0; // a thread runs while the generation it started in lasts
    int mAlive = 0;            // threads that have not ended
    std::atomic<long long> mMoves{0};

public:
    static LiveFeed &instance()
    {
        // Never destroyed: the thread may run while the process exits.
        static LiveFeed *feed = new LiveFeed();
        return *feed;
    }
};

} // namespace

void watch(long long sessionId, const std::shared_ptr<Book> &book, unsigned long long seed, int periodMs)
{
    if (book)
        LiveFeed::instance().watch(sessionId, book, seed, periodMs);
}

void unwatch(long long sessionId) { LiveFeed::instance().unwatch(sessionId); }

void stop() { LiveFeed::instance().stop(); }

bool running() { return LiveFeed::instance().running(); }

long long moves() { return LiveFeed::instance().moves(); }

} // namespace liveprices
} // namespace standin
