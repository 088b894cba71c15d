#pragma once

// The simulated trading server: one per process, shared by every session (and by
// the price-history and quotes libraries). It holds the transport settings, the
// registry of sessions that the test controls reach, the single-sign-on tokens
// it has issued, and the users' trading books.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../trading/Model.h"
#include "Settings.h"

namespace standin {

class SessionCore;

/// The transport settings of CK4VTransport.
struct TransportSettings
{
    std::string applicationId;
    std::string caInfo;
    std::string modulesPath;
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    int reconnections = 3;
    int closedHistorySize = 0;
};

class Server
{
public:
    /// The server; made on first use and never destroyed (detached session
    /// threads may still use it while the process exits).
    static Server &instance();

    TransportSettings transport();
    template <class F>
    void changeTransport(F change)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        change(mTransport);
    }

    /// After finalize no session is created and existing ones do nothing more.
    bool finalized();
    void finalize();

    /// The number of a new session (1, 2, ...).
    long long newSessionId();
    /// Registers a started session's core for the test controls.
    void addSession(long long id, const std::shared_ptr<SessionCore> &core);
    /// The core numbered `id` (0: the last one created) while it lives.
    std::shared_ptr<SessionCore> findSession(long long id);
    /// Every core alive now.
    std::vector<std::shared_ptr<SessionCore>> sessions();
    /// The session object of a core is gone; the core follows when its
    /// dispatcher lets go of it.
    void sessionOrphaned();
    /// A core ends; `orphaned` when its session object had gone first.
    void sessionDestroyed(long long id, bool orphaned);
    /// Waits until every session's dispatcher is idle and every core whose
    /// session object is gone has been destroyed; false on time-out.
    bool settle(std::chrono::milliseconds timeout);

    /// A token for the logged-in `user` on `connection`.
    std::string issueToken(const std::string &user, const std::string &connection);
    bool tokenValid(const std::string &token, const std::string &user, const std::string &connection);
    /// The login that got `token` ended: the token is no longer valid.
    void revokeToken(const std::string &token);

    /// The trading book of a user, made on first use from `settings`.
    std::shared_ptr<Book> book(const UserInfo &user, const Settings &settings);
    /// Every book made so far.
    std::vector<std::shared_ptr<Book>> books();

private:
    Server() = default;

    struct Token
    {
        std::string user;
        std::string connection;
    };

    std::mutex mMutex;
    std::condition_variable mChanged;
    TransportSettings mTransport;
    bool mFinalized = false;
    long long mLastSessionId = 0;
    std::map<long long, std::weak_ptr<SessionCore>> mSessions;
    int mOrphans = 0;
    long long mTokenSerial = 0;
    std::map<std::string, Token> mTokens;
    std::map<std::string, std::shared_ptr<Book>> mBooks;
};

} // namespace standin
