/*
 * Runs one session's login state machine. Public operations copy their arguments and post a step
 * to the session's dispatcher, so every status change and listener callback happens on that one
 * thread in posting order. Shared state (status, user, connection, book, token, properties) sits
 * under mMutex and is read from any thread, while listeners are always called with the lock
 * released. A second dispatcher for price history starts lazily, and mLogouts numbers the logins
 * so that history work accepted under an earlier login can be refused. start must run once the
 * core is owned by a shared_ptr, and shutdown or halt end it.
 */
#include "Session.h"

#include "../market/LivePrices.h"
#include "../providers/LoginRules.h"
#include "../server/Server.h"
#include "../time/Clock.h"

namespace standin {

using Status = SessionCore::Status;
using ChartStatus = SessionCore::ChartStatus;

SessionCore::SessionCore(Settings settings)
    : mSettings(std::move(settings)), mProperties(serverSystemProperties(mSettings))
{
    clock::follow(mSettings);
}

SessionCore::~SessionCore()
{
    // mDispatcher is null if start never ran. stop drops queued steps unrun, and the server learns
    // whether shutdown came first through mOrphaned.
    if (mDispatcher)
        mDispatcher->stop();
    Server::instance().sessionDestroyed(mId, mOrphaned);
}

// weak_from_this is empty unless the core is already held by a shared_ptr, so start must be called
// after that, before any operation.
void SessionCore::start(long long id)
{
    mId = id;
    mDispatcher = Dispatcher::start();
    mRequests.reset(new SessionRequests(weak_from_this()));
    mTables.reset(new tables::SessionTables(weak_from_this()));
    // A session created after finalize is born ended: every post fails, so login returns false and
    // nothing is ever reported.
    if (Server::instance().finalized())
    {
        mEnded.store(true);
        mDispatcher->stop();
    }
}

Dispatcher &SessionCore::historyDispatcher()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Created under mMutex, so concurrent callers share one thread. If the session has ended, it
    // is stopped at once and posts to it return false.
    if (!mHistoryDispatcher)
    {
        mHistoryDispatcher = Dispatcher::start();
        if (mEnded.load() || Server::instance().finalized())
            mHistoryDispatcher->stop();
    }
    return *mHistoryDispatcher;
}

// Returns null instead of creating a thread, so waitIdle, shutdown and halt never start one only
// to stop it.
std::shared_ptr<Dispatcher> SessionCore::startedHistoryDispatcher() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHistoryDispatcher;
}

bool SessionCore::waitIdle(std::chrono::milliseconds timeout)
{
    // Both waits share one deadline. With 100 ms, if the main dispatcher takes 30 ms, history gets
    // about 70 ms. If the main wait used it all, history is still checked once with 0 ms. The
    // result is true only if both were idle.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool idle = mDispatcher->waitIdle(timeout);
    std::shared_ptr<Dispatcher> history = startedHistoryDispatcher();
    if (!history)
        return idle;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return history->waitIdle(left.count() > 0 ? left : std::chrono::milliseconds(0)) && idle;
}

void SessionCore::hold(bool held)
{
    mDispatcher->hold(held);
    // Goes through historyDispatcher(), so holding also starts the history thread if it had none.
    historyDispatcher().hold(held);
}

template <class F>
bool SessionCore::post(F step)
{
    // The step holds a shared_ptr to the core, keeping it alive until the step runs or is dropped
    // by stop.
    std::shared_ptr<SessionCore> self = shared_from_this();
    return mDispatcher->post([self, step]() { step(*self); });
}

// --- operations --------------------------------------------------------------

bool SessionCore::login(const char *user, const char *secret, const char *url,
                        const char *connection, bool withToken)
{
    if (Server::instance().finalized())
        return false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // mLoginPending blocks a second login posted before the first has run. Only a Disconnected
        // session can log in.
        if (mLoginPending || mStatus != Status::Disconnected)
            return false;
        mLoginPending = true;
    }
    // The caller's pointers are turned into strings now, because the step runs later on the
    // dispatcher thread.
    const std::string u = text(user), s = text(secret), l = text(url), c = text(connection);
    if (!post([u, s, l, c, withToken](SessionCore &core) { core.runLogin(u, s, l, c, withToken); }))
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The post failed because the dispatcher is stopped, so the flag is cleared and no
        // callback will follow.
        mLoginPending = false;
        return false;
    }
    return true;
}

void SessionCore::logout()
{
    // What the price-history thread accepted so far ends with this login.
    ++mLogouts;
    post([](SessionCore &core) { core.runLogout(); });
}

void SessionCore::forceClose()
{
    post([](SessionCore &core) { core.runForceClose(); });
}

void SessionCore::setTradingSession(const char *sessionId, const char *pin)
{
    const std::string id = text(sessionId), p = text(pin);
    post([id, p](SessionCore &core) { core.runTradingSession(id, p); });
}

// --- the status machine (dispatcher) -------------------------------------------

void SessionCore::runLogin(const std::string &user, const std::string &secret,
                           const std::string &url, const std::string &connection, bool withToken)
{
    // Connecting is announced first, so a refusal reads Connecting, onLoginFailed, Disconnected.
    setStatus(Status::Connecting);

    if (url.empty() || url != mSettings.url)
        return refuse("Cannot reach the trading server list at '" + url + "'");
    const ConnectionInfo *info = mSettings.findConnection(connection);
    if (!info)
        return refuse("Unknown connection '" + connection + "'");
    const UserInfo *account = mSettings.findUser(user);
    // A token must be valid for this user and connection. A password must match, and the user's
    // own connection must be the one asked for.
    if (withToken)
    {
        if (!account || !Server::instance().tokenValid(secret, user, connection))
            return refuse("The token is not valid for user '" + user + "'");
    }
    else if (!account || account->password != secret || account->connection != connection)
        return refuse("Wrong user name or password");

    std::shared_ptr<Book> book = Server::instance().book(*account, mSettings);
    bool choose;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mUser = account;
        mConnection = info;
        mBook = book;
        mReconnectionsUsed = 0;
        mToken.clear();
        // With 0 trading sessions mSubId is empty, with 1 it is that one, and with 2 or more the
        // caller must choose through setTradingSession.
        choose = info->tradingSessions.size() > 1;
        if (!choose)
            mSubId = info->tradingSessions.empty() ? std::string() : info->tradingSessions.front().id;
    }
    if (choose)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The user, connection and book stay set while the choice is awaited, and clearing
            // mLoginPending lets logout or a new choice through.
            mStatus = Status::TradingSessionRequested;
            mLoginPending = false;
        }
        statusListeners.dispatch(
            [](IK4VSessionStatus *l) { l->onSessionStatusChanged(Status::TradingSessionRequested); });
        return;
    }
    connected();
}

void SessionCore::runTradingSession(const std::string &sessionId, const std::string &pin)
{
    const TradingSessionInfo *chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A choice that nobody asked for is ignored without a callback.
        if (mStatus != Status::TradingSessionRequested || !mConnection)
            return; // nothing was asked
        // No break, so with duplicate ids the last match wins.
        for (const auto &session : mConnection->tradingSessions)
            if (session.id == sessionId)
                chosen = &session;
    }
    if (!chosen)
        return refuse("Unknown trading session '" + sessionId + "'");
    if (chosen->requiresPin && pin != mSettings.pin)
        return refuse("Wrong PIN for trading session '" + sessionId + "'");
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSubId = chosen->id;
    }
    connected();
}

void SessionCore::connected()
{
    K4VChartSessionMode chartMode;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Chart mode is read under the same lock that marks the session Connected. Listeners hear
        // of the connection before requests, tables and live prices are told of it.
        mStatus = Status::Connected;
        mLoginPending = false;
        chartMode = mChartSessionMode;
    }
    statusListeners.dispatch([](IK4VSessionStatus *l) { l->onSessionStatusChanged(Status::Connected); });
    mRequests->connected();
    mTables->connected();
    watchPrices();
    // The chart session reports Connecting then Connected only when a chart mode was set.
    if (chartMode != K4VChartSessionMode::NoChartSession)
    {
        setChartStatus(ChartStatus::Connecting);
        setChartStatus(ChartStatus::Connected);
    }
}

void SessionCore::refuse(const std::string &error)
{
    // Callers write `return refuse(...)`. The failure is told first, then the state is cleared,
    // then Disconnected is announced.
    tellLoginFailed(error);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = Status::Disconnected;
        mLoginPending = false;
    }
    clearLogin();
    statusListeners.dispatch(
        [](IK4VSessionStatus *l) { l->onSessionStatusChanged(Status::Disconnected); });
}

void SessionCore::runLogout()
{
    Status status = this->status();
    // Repeated logouts do nothing. A session waiting for its trading-session choice logs out like
    // a connected one.
    if (status == Status::Disconnected || status == Status::Disconnecting)
        return;
    setStatus(Status::Disconnecting);
    if (chartStatus() != ChartStatus::Disconnected)
    {
        setChartStatus(ChartStatus::Disconnecting);
        setChartStatus(ChartStatus::Disconnected);
    }
    clearLogin();
    setStatus(Status::Disconnected);
}

void SessionCore::runForceClose()
{
    // Unlike logout, there is no Disconnecting step, and each callback fires only if the state
    // actually changes.
    if (chartStatus() != ChartStatus::Disconnected)
        setChartStatus(ChartStatus::Disconnected);
    clearLogin();
    if (status() != Status::Disconnected)
        setStatus(Status::Disconnected);
}

void SessionCore::runLoss(int failingAttempts)
{
    // Loss is simulated only on a Connected session.
    if (status() != Status::Connected)
        return;
    const bool chart = chartStatus() != ChartStatus::Disconnected;
    setStatus(Status::Reconnecting);
    if (chart)
        setChartStatus(ChartStatus::Reconnecting);

    // Each attempt uses one of the reconnections the transport allows a login.
    const int allowed = Server::instance().transport().reconnections;
    // Negative attempts count as 0. With 3 allowed and none used, failingAttempts 2 needs 3 and
    // reconnects, using all 3. A later loss needs 1, has 0 left and ends as SessionLost. If the
    // allowance dropped below what was used, nothing is added.
    const int needed = (failingAttempts < 0 ? 0 : failingAttempts) + 1;
    bool back;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const int left = allowed - mReconnectionsUsed;
        back = left >= needed;
        mReconnectionsUsed += back ? needed : (left > 0 ? left : 0);
    }
    if (back)
    {
        setStatus(Status::Connected);
        if (chart)
            setChartStatus(ChartStatus::Connected);
        return;
    }
    setStatus(Status::SessionLost);
    if (chart)
    {
        setChartStatus(ChartStatus::SessionLost);
        setChartStatus(ChartStatus::Disconnected);
    }
    clearLogin();
    setStatus(Status::Disconnected);
}

void SessionCore::watchPrices()
{
    std::shared_ptr<Book> book = this->book();
    // Watching needs live prices enabled in the settings and a book from a login, and it uses the
    // current refresh rate.
    if (mSettings.livePrices && book)
        liveprices::watch(mId, book, mSettings.seed, priceRefreshRate());
}

void SessionCore::clearLogin()
{
    liveprices::unwatch(mId);
    std::string token;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The token is taken under the lock and revoked outside it, so a concurrent token() cannot
        // keep it.
        token.swap(mToken);
        mUser = nullptr;
        mConnection = nullptr;
        mSubId.clear();
        mBook.reset();
    }
    // The token of the login ends with it.
    if (!token.empty())
        Server::instance().revokeToken(token);
    // mRequests is set only by start.
    if (mRequests)
        mRequests->disconnected();
}

void SessionCore::setStatus(Status status)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = status;
    }
    // Listeners are called after the lock is released, so one may call status() or other accessors
    // without deadlocking on the non-recursive mutex.
    statusListeners.dispatch([status](IK4VSessionStatus *l) { l->onSessionStatusChanged(status); });
}

void SessionCore::setChartStatus(ChartStatus status)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mChartStatus = status;
    }
    chartStatusListeners.dispatch(
        [status](IK4VChartSessionStatus *l) { l->onChartSessionStatusChanged(status); });
}

void SessionCore::tellLoginFailed(const std::string &error)
{
    // The pointer given to listeners is valid only during their call.
    statusListeners.dispatch([&error](IK4VSessionStatus *l) { l->onLoginFailed(error.c_str()); });
}

void SessionCore::tellChartLoginFailed(const std::string &error)
{
    chartStatusListeners.dispatch(
        [&error](IK4VChartSessionStatus *l) { l->onChartSessionLoginFailed(error.c_str()); });
}

void SessionCore::tellProperty(const std::string &name, const std::string &value)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        bool known = false;
        // Every entry with this name is updated. An unknown name is appended, and listeners are
        // told either way.
        for (SystemPropertyEntry &entry : mProperties)
            if (entry.name == name)
            {
                entry.value = value;
                entry.nullValue = false;
                known = true;
            }
        if (!known)
            mProperties.push_back(SystemPropertyEntry{name, value, false});
    }
    propertyListeners.dispatch([&name, &value](IK4VSystemPropertiesListener *l) {
        l->onChangeProperty(name.c_str(), value.c_str());
    });
}

// --- state -------------------------------------------------------------------

Status SessionCore::status() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

ChartStatus SessionCore::chartStatus() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mChartStatus;
}

std::string SessionCore::userName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUser ? mUser->name : std::string();
}

K4VUserKind SessionCore::userKind() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUser ? mUser->kind : K4VUserKind::Undefined;
}

bool SessionCore::ownsAccount(const std::string &accountId) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mUser)
        return false;
    for (const std::string &account : mUser->accounts)
        if (account == accountId)
            return true;
    return false;
}

std::string SessionCore::subId() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSubId;
}

std::string SessionCore::connection() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnection ? mConnection->name : std::string();
}

std::vector<TradingSessionInfo> SessionCore::offeredTradingSessions() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnection ? mConnection->tradingSessions : std::vector<TradingSessionInfo>();
}

std::string SessionCore::token()
{
    std::string user, connection;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Empty unless Connected; a token already issued is returned again.
        if (mStatus != Status::Connected || !mUser || !mConnection)
            return std::string();
        if (!mToken.empty())
            return mToken;
        user = mUser->name;
        connection = mConnection->name;
    }
    // Issued outside the lock. If two callers race, both issue one, the first stores its own, and
    // the other revokes its token and returns the stored one.
    std::string token = Server::instance().issueToken(user, connection);
    std::string kept;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mToken.empty() && mStatus == Status::Connected)
            mToken = token;
        kept = mToken;
    }
    if (kept != token)
        Server::instance().revokeToken(token); // another call, or a logout, came first
    return kept;
}

std::shared_ptr<Book> SessionCore::book() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBook;
}

unsigned long long SessionCore::requestsTimeout() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequestsTimeout;
}

void SessionCore::setRequestsTimeout(unsigned long long timeout)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRequestsTimeout = timeout;
}

K4VPriceUpdateMode SessionCore::priceUpdateMode() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPriceUpdateMode;
}

void SessionCore::setPriceUpdateMode(K4VPriceUpdateMode mode)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPriceUpdateMode = mode;
}

int SessionCore::priceRefreshRate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPriceRefreshRate;
}

bool SessionCore::setPriceRefreshRate(int rate)
{
    // An out-of-range rate is refused and changes nothing. An accepted one is stored at once.
    if (rate < kMinPriceRefreshRate || rate > kMaxPriceRefreshRate)
        return false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPriceRefreshRate = rate;
    }
    // On the dispatcher, in turn with the logins and logouts.
    post([](SessionCore &core) {
        if (core.status() == Status::Connected)
            core.watchPrices();
    });
    return true;
}

K4VChartSessionMode SessionCore::chartSessionMode() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mChartSessionMode;
}

void SessionCore::setChartSessionMode(K4VChartSessionMode mode)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mChartSessionMode = mode;
}

std::string SessionCore::systemProperty(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const SystemPropertyEntry &entry : mProperties)
        if (entry.name == name)
            return entry.value;
    // An unknown name gives the same empty string as an empty value.
    return std::string();
}

std::vector<SystemPropertyEntry> SessionCore::systemProperties() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mProperties;
}

// --- test controls -------------------------------------------------------------

bool SessionCore::fireStatus(Status status)
{
    // The test controls post like real events, so they are delivered in order on the dispatcher.
    // They return false once it is stopped.
    return post([status](SessionCore &core) { core.setStatus(status); });
}

bool SessionCore::fireLoginFailed(const std::string &error)
{
    return post([error](SessionCore &core) { core.tellLoginFailed(error); });
}

bool SessionCore::fireChartStatus(ChartStatus status)
{
    return post([status](SessionCore &core) { core.setChartStatus(status); });
}

bool SessionCore::fireChartLoginFailed(const std::string &error)
{
    return post([error](SessionCore &core) { core.tellChartLoginFailed(error); });
}

bool SessionCore::firePropertyChange(const std::string &name, const std::string &value)
{
    return post([name, value](SessionCore &core) { core.tellProperty(name, value); });
}

bool SessionCore::loseConnection(int failingAttempts)
{
    return post([failingAttempts](SessionCore &core) { core.runLoss(failingAttempts); });
}

void SessionCore::shutdown()
{
    // mOrphaned is read by the destructor when the server is told.
    mOrphaned = true;
    mEnded.store(true);
    mObject.store(nullptr);
    Server::instance().sessionOrphaned();
    liveprices::unwatch(mId);
    // A session released while logged in: its token ends with it.
    std::string token;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        token.swap(mToken);
    }
    if (!token.empty())
        Server::instance().revokeToken(token);
    // The main dispatcher drops its queued steps, while history is finished, so queued history
    // tasks still run and report.
    mDispatcher->stop();
    if (std::shared_ptr<Dispatcher> history = startedHistoryDispatcher())
        history->finish();
    // The providers the program may still hold no longer have a server.
    if (mRequests)
        mRequests->disconnected();
    // Clearing gives back every listener reference the lists hold.
    statusListeners.clear();
    chartStatusListeners.clear();
    propertyListeners.clear();
    responseListeners.clear();
    mTables->shutdown();
}

// Ends the threads as shutdown does, but keeps listeners, token and tables and does not orphan the
// session.
void SessionCore::halt()
{
    mEnded.store(true);
    mDispatcher->stop();
    if (std::shared_ptr<Dispatcher> history = startedHistoryDispatcher())
        history->finish();
}

// An empty result means the work may go on. term is the mLogouts value seen when the work was
// accepted, and ending, logout and disconnection are checked in that order.
std::string SessionCore::historyRefusal(unsigned long long term) const
{
    if (mEnded.load())
        return "The session has ended";
    if (term != mLogouts.load())
        return "The session has logged out";
    if (status() != Status::Connected)
        return "The session is not connected";
    return std::string();
}

} // namespace standin
