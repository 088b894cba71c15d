/*
 * A process-wide registry behind one mutex. It hands out session ids and keeps weak references to
 * session cores, issues and checks sign-on tokens, owns one trading book per user name, and counts
 * orphaned sessions. At shutdown, finalize flags the server and halts live prices and every live
 * core. settle then waits for the cores to go idle and for the orphan count to reach zero.
 * Sessions register through addSession after newSessionId, and report back through sessionOrphaned
 * and sessionDestroyed.
 */
#include "Server.h"
#include "../trading/Market.h"

#include <cstdio>

#include "../market/LivePrices.h"
#include "../session/Session.h"

namespace standin {

Server &Server::instance()
{
    // Allocated once and never deleted, so no destructor runs at exit.
    static Server *server = new Server();
    return *server;
}

TransportSettings Server::transport()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTransport;
}

bool Server::finalized()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinalized;
}

void Server::finalize()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinalized = true;
    }
    // A core started from here on halts itself; the cores may end as the list
    // goes, with no lock held.
    liveprices::stop();
    for (auto &core : sessions())
        core->halt();
    mChanged.notify_all();
}

long long Server::newSessionId()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return ++mLastSessionId;
}

void Server::addSession(long long id, const std::shared_ptr<SessionCore> &core)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSessions[id] = core;
}

std::shared_ptr<SessionCore> Server::findSession(long long id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Id 0 stands for the newest id issued. For example, after newSessionId has returned 3,
    // findSession(0) looks up 3, which may already have been erased.
    if (id == 0)
        id = mLastSessionId;
    auto found = mSessions.find(id);
    // The core found is alive (its session object holds it) or about to end;
    // either way the caller now holds it, and releases it outside this lock.
    return found == mSessions.end() ? nullptr : found->second.lock();
}

void Server::sessionOrphaned()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mOrphans;
}

void Server::sessionDestroyed(long long id, bool orphaned)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSessions.erase(id);
        if (orphaned)
            --mOrphans;
    }
    mChanged.notify_all();
}

bool Server::settle(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::shared_ptr<SessionCore>> cores = sessions();
    bool idle = true;
    for (auto &core : cores)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Each core gets only the time left before the shared deadline, clamped at zero. The whole
        // call is therefore bounded by timeout, not by timeout per core.
        if (!core->waitIdle(left.count() > 0 ? left : std::chrono::milliseconds(0)))
            idle = false;
    }
    cores.clear(); // may destroy cores, with no lock held
    std::unique_lock<std::mutex> lock(mMutex);
    // Returns true only if every core went idle and the orphan count reached zero before the
    // deadline. The notify in sessionDestroyed wakes this wait so it can recheck.
    return mChanged.wait_until(lock, deadline, [this] { return mOrphans == 0; }) && idle;
}

std::string Server::issueToken(const std::string &user, const std::string &connection)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Deterministic: the serial and a hash of what the token stands for.
    unsigned long long hash = 1469598103934665603ULL;
    // Each byte of user, a newline, then connection is XORed into the hash, which is then
    // multiplied by the second constant. With serial 1, the token reads SSO-1- followed by the
    // hash as 16 hex digits.
    for (char c : user + "\n" + connection)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char text[64];
    std::snprintf(text, sizeof text, "SSO-%llu-%016llx", ++mTokenSerial, hash);
    // A token stays valid until revokeToken. tokenValid needs the token itself plus an exact match
    // on both user and connection.
    mTokens[text] = Token{user, connection};
    return text;
}

bool Server::tokenValid(const std::string &token, const std::string &user, const std::string &connection)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mTokens.find(token);
    return found != mTokens.end() && found->second.user == user && found->second.connection == connection;
}

void Server::revokeToken(const std::string &token)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTokens.erase(token);
}

std::shared_ptr<Book> Server::book(const UserInfo &user, const Settings &settings)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The first call for a user name creates and seeds the book under the lock. Later calls return
    // the same book whatever settings they pass.
    std::shared_ptr<Book> &book = mBooks[user.name];
    if (!book)
    {
        book = std::make_shared<Book>();
        trading::seedBook(*book, user, settings);
    }
    return book;
}

std::vector<std::shared_ptr<Book>> Server::books()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<Book>> result;
    for (auto &entry : mBooks)
        result.push_back(entry.second);
    return result;
}

std::vector<std::shared_ptr<SessionCore>> Server::sessions()
{
    std::vector<std::shared_ptr<SessionCore>> result;
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto &entry : mSessions)
        if (auto core = entry.second.lock())
            result.push_back(core);
    return result;
}

} // namespace standin
