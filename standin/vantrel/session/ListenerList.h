#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "../server/Support.h"

namespace standin {

/// The listeners subscribed to one kind of event. Each subscribe takes a
/// reference on the listener and each matching unsubscribe gives one back; a
/// listener subscribed twice is called once per event and stays subscribed until
/// unsubscribed twice. Unsubscribing a listener that is not subscribed does
/// nothing.
template <class L>
class ListenerList
{
public:
    ListenerList() = default;
    ListenerList(const ListenerList &) = delete;
    ListenerList &operator=(const ListenerList &) = delete;
    ~ListenerList() { clear(); }

    void subscribe(L *listener)
    {
        if (!listener)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        hold(listener);
        for (auto &entry : mEntries)
            if (entry.first == listener)
            {
                ++entry.second;
                return;
            }
        mEntries.emplace_back(listener, 1);
    }

    void unsubscribe(L *listener)
    {
        if (!listener)
            return;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
                if (it->first == listener)
                {
                    found = true;
                    if (--it->second == 0)
                        mEntries.erase(it);
                    break;
                }
        }
        if (found)
            drop(listener);
    }

    /// Calls `call(listener)` for each listener subscribed now, with no lock held
    /// during the calls; each listener is kept alive by a reference of its own
    /// while it is called.
    template <class F>
    void dispatch(F call)
    {
        std::vector<L *> copy;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            copy.reserve(mEntries.size());
            for (auto &entry : mEntries)
            {
                hold(entry.first);
                copy.push_back(entry.first);
            }
        }
        for (L *listener : copy)
        {
            try
            {
                call(listener);
            }
            catch (...)
            {
                if (threadEnding())
                {
                    drop(listener);
                    throw; // the thread is being ended: let it go
                }
            }
            drop(listener);
        }
    }

    /// How many subscriptions there are now (a listener subscribed twice counts
    /// twice).
    int count()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        int total = 0;
        for (auto &entry : mEntries)
            total += entry.second;
        return total;
    }

    /// Unsubscribes everything, giving back every reference.
    void clear()
    {
        std::vector<std::pair<L *, int>> entries;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            entries.swap(mEntries);
        }
        for (auto &entry : entries)
            for (int i = 0; i < entry.second; ++i)
                drop(entry.first);
    }

private:
    static void hold(L *listener)
    {
        listener->addRef();
        ++references();
    }
    static void drop(L *listener)
    {
        --references();
        listener->release();
    }
    /// The ledger's count of listener references, looked up once: the lookup
    /// takes the ledger's lock, and every event passes here.
    static std::atomic<long long> &references()
    {
        static std::atomic<long long> &counter = ledger::counter("listener_ref");
        return counter;
    }

    std::mutex mMutex;
    std::vector<std::pair<L *, int>> mEntries;
};

} // namespace standin
