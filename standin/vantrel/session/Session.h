#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vantrel/IK4VChartSessionStatus.h>
#include <vantrel/IK4VResponseListener.h>
#include <vantrel/IK4VSessionStatus.h>
#include <vantrel/IK4VSystemPropertiesListener.h>
#include <vantrel/K4V2Enums.h>

#include "Dispatcher.h"
#include "ListenerList.h"
#include "../answers/Answers.h"
#include "../trading/Model.h"
#include "../requests/SessionRequests.h"
#include "../server/Settings.h"
#include "../server/Support.h"
#include "../tables/SessionTables.h"

class IK4VSession;

namespace standin {

/// The state and the status machine of one session. The session object handed
/// to the caller (IK4VSession) is a thin face over it; the core lives on while
/// tasks of its dispatcher still hold it. Every change of status happens on the
/// dispatcher: the new status is stored first, then the listeners are told.
class SessionCore : public std::enable_shared_from_this<SessionCore>
{
public:
    using Status = IK4VSessionStatus::K4VSessionStatus;
    using ChartStatus = IK4VChartSessionStatus::K4VChartSessionStatus;

    explicit SessionCore(Settings settings);
    ~SessionCore();

    /// Numbers the core and starts its dispatcher.
    void start(long long id);
    long long id() const { return mId; }
    const Settings &settings() const { return mSettings; }
    Dispatcher &dispatcher() { return *mDispatcher; }
    /// The thread of the session's price-history connection, started on first
    /// use: the price-history and quotes libraries work there, apart from the
    /// session's own dispatcher, so that a session listener may wait for a download.
    Dispatcher &historyDispatcher();
    /// The price-history thread when it was started, else null.
    std::shared_ptr<Dispatcher> startedHistoryDispatcher() const;
    /// Waits until both threads of the session are idle (Dispatcher::waitIdle).
    bool waitIdle(std::chrono::milliseconds timeout);
    /// Holds (or lets go) both threads of the session (Dispatcher::hold).
    void hold(bool held);

    // --- operations of the session (any thread; they only queue work) -------
    bool login(const char *user, const char *secret, const char *url, const char *connection,
               bool withToken);
    void logout();
    void forceClose();
    void setTradingSession(const char *sessionId, const char *pin);

    // --- state -----------------------------------------------------------------
    Status status() const;
    ChartStatus chartStatus() const;
    std::string userName() const;
    K4VUserKind userKind() const;
    std::string subId() const;
    /// Whether `accountId` is an account of the logged-in user.
    bool ownsAccount(const std::string &accountId) const;
    std::string connection() const;
    std::vector<TradingSessionInfo> offeredTradingSessions() const;
    /// The single-sign-on token of the current login, issued on first request;
    /// empty when not connected.
    std::string token();
    /// The trading book of the logged-in user (null when not logged in).
    std::shared_ptr<Book> book() const;

    // --- settings of the session ---------------------------------------------
    unsigned long long requestsTimeout() const;
    void setRequestsTimeout(unsigned long long timeout);
    K4VPriceUpdateMode priceUpdateMode() const;
    void setPriceUpdateMode(K4VPriceUpdateMode mode);
    int priceRefreshRate() const;
    bool setPriceRefreshRate(int rate);
    static constexpr int kMinPriceRefreshRate = 100;
    static constexpr int kMaxPriceRefreshRate = 10000;
    K4VChartSessionMode chartSessionMode() const;
    void setChartSessionMode(K4VChartSessionMode mode);
    std::string systemProperty(const std::string &name) const;
    /// The server's system properties as this session knows them now, in order.
    std::vector<SystemPropertyEntry> systemProperties() const;

    ListenerList<IK4VSessionStatus> statusListeners;
    ListenerList<IK4VChartSessionStatus> chartStatusListeners;
    ListenerList<IK4VSystemPropertiesListener> propertyListeners;
    ListenerList<IK4VResponseListener> responseListeners;

    /// The request factory's server, the providers and sent requests (made by start()).
    SessionRequests &requests() { return *mRequests; }
    /// The live tables: the session's table manager (made by start()).
    tables::SessionTables &tables() { return *mTables; }

    // --- test controls: each queues an event on the dispatcher ---------------
    bool fireStatus(Status status);
    bool fireLoginFailed(const std::string &error);
    bool fireChartStatus(ChartStatus status);
    bool fireChartLoginFailed(const std::string &error);
    bool firePropertyChange(const std::string &name, const std::string &value);
    /// The connection drops and stays down for `failingAttempts` reconnection
    /// attempts.
    bool loseConnection(int failingAttempts);

    /// The session object handed out for this core (null once it is gone).
    const IK4VSession *object() const { return mObject.load(); }
    void setObject(const IK4VSession *object) { mObject.store(object); }

    /// The session object is gone: stop the dispatcher (without waiting for it)
    /// and give back every listener.
    void shutdown();
    /// The server was finalised: stop the dispatcher, keep the rest.
    void halt();

    // --- work of the price-history thread ------------------------------------
    // Work accepted there outlives neither its login nor the session: the
    // price-history thread finishes its queue when the session halts or is
    // released, and each piece of work, when its turn comes, asks whether it may
    // still go on.

    /// The logins ended so far by a logout: work records it when accepted.
    unsigned long long historyTerm() const { return mLogouts.load(); }
    /// Why work accepted in `term` may no longer go on (empty when it may):
    /// the session ended, logged out since, or is not connected.
    std::string historyRefusal(unsigned long long term) const;

private:
    template <class F>
    bool post(F step);

    // Steps run on the dispatcher.
    void runLogin(const std::string &user, const std::string &secret, const std::string &url,
                  const std::string &connection, bool withToken);
    void runTradingSession(const std::string &sessionId, const std::string &pin);
    void runLogout();
    void runForceClose();
    void runLoss(int failingAttempts);
    void connected();
    void refuse(const std::string &error);
    void setStatus(Status status);
    void setChartStatus(ChartStatus status);
    void tellLoginFailed(const std::string &error);
    void tellChartLoginFailed(const std::string &error);
    void tellProperty(const std::string &name, const std::string &value);
    /// Forgets the login (user, trading session, token).
    void clearLogin();
    /// Has the prices of the user's book move at the session's refresh rate,
    /// when the session's prices are live.
    void watchPrices();

    Tracked mTracked{"session_core"};
    const Settings mSettings;
    long long mId = 0;
    std::shared_ptr<Dispatcher> mDispatcher;
    std::shared_ptr<Dispatcher> mHistoryDispatcher; // guarded by mMutex
    std::unique_ptr<SessionRequests> mRequests;
    std::unique_ptr<tables::SessionTables> mTables;
    bool mOrphaned = false; // the session object is gone (set once, before the core can end)
    std::atomic<bool> mEnded{false};             // halted or orphaned
    std::atomic<unsigned long long> mLogouts{0}; // logouts asked for
    std::atomic<const IK4VSession *> mObject{nullptr};

    mutable std::mutex mMutex;
    Status mStatus = Status::Disconnected;
    ChartStatus mChartStatus = ChartStatus::Disconnected;
    bool mLoginPending = false;
    const UserInfo *mUser = nullptr; // points into mSettings
    const ConnectionInfo *mConnection = nullptr;
    std::string mSubId;
    std::string mToken;
    int mReconnectionsUsed = 0;
    std::shared_ptr<Book> mBook;
    unsigned long long mRequestsTimeout = 30000;
    K4VPriceUpdateMode mPriceUpdateMode = K4VPriceUpdateMode::Default;
    int mPriceRefreshRate = 1000;
    K4VChartSessionMode mChartSessionMode = K4VChartSessionMode::NoChartSession;
    std::vector<SystemPropertyEntry> mProperties;
};

/// A new session (one reference for the caller), or null once the server is
/// finalised.
IK4VSession *createSession();

/// The core behind a session object of this server (the price-history library
/// works over it), or null for null or a foreign object.
std::shared_ptr<SessionCore> coreOf(IK4VSession *session);

} // namespace standin
