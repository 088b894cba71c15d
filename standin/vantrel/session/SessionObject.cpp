// The session object handed to callers, and the trading-session descriptors it
// hands out.

#include <cstdio>
#include <exception>
#include <vector>

#include <vantrel/IK4VSession.h>
#include <vantrel/IK4VSessionDescriptor.h>

#include "../providers/LoginRules.h"
#include "../server/RefCounted.h"
#include "../server/Server.h"
#include "Session.h"
#include "../time/Clock.h"
#include "../time/TimeConverter.h"
#include "../trading/Responses.h"

namespace standin {

namespace {

using calllog::num;
using calllog::ptr;
using calllog::real;
using calllog::record;
using calllog::str;

// A read-only descriptor of one trading session over its own copy of the TradingSessionInfo; the
// getters return pointers into that copy, valid while the descriptor lives.
class SessionDescriptor : public RefCounted<IK4VSessionDescriptor>
{
public:
    explicit SessionDescriptor(TradingSessionInfo info)
        : RefCounted("session_descriptor"), mInfo(std::move(info))
    {
    }
    const char *getId() override { return mInfo.id.c_str(); }
    const char *getName() override { return mInfo.name.c_str(); }
    const char *getDescription() override { return mInfo.description.c_str(); }
    bool requiresPin() override { return mInfo.requiresPin; }

private:
    const TradingSessionInfo mInfo;
};

// Builds one descriptor per offered trading session at construction, so later changes in the
// core's list do not show in it; the collection keeps one reference to each descriptor.
class SessionDescriptorCollection : public RefCounted<IK4VSessionDescriptorCollection>
{
public:
    explicit SessionDescriptorCollection(const std::vector<TradingSessionInfo> &infos)
        : RefCounted("session_descriptor_collection")
    {
        for (const auto &info : infos)
            mItems.push_back(new SessionDescriptor(info));
    }
    ~SessionDescriptorCollection() override
    {
        // Drops only the collection's own reference; a descriptor handed out by get() lives on
        // until its caller releases it too.
        for (auto *item : mItems)
            item->release();
    }
    int size() override { return static_cast<int>(mItems.size()); }
    IK4VSessionDescriptor *get(int index) override
    {
        // Out-of-range indexes give null instead of failing, as does a fault hit; e.g. with 3
        // items, get(-1) and get(3) both return null, and any index on an empty collection does.
        if (index < 0 || index >= size() || faults::hit("IK4VSessionDescriptorCollection::get"))
            return nullptr;
        // Each returned descriptor carries a new reference that the caller must release.
        mItems[index]->addRef();
        return mItems[index];
    }

private:
    std::vector<SessionDescriptor *> mItems;
};

/// "YYYY-MM-DD" of an OLE date.
std::string day(double ole)
{
    // Dates outside the range oleInRange accepts give an empty day, so the report URL then carries
    // an empty from= or to= value.
    if (!oleInRange(ole))
        return "";
    return civilText(dayOfSeconds(oleToSeconds(ole)), "-");
}

// Percent-encodes every byte except ASCII letters, digits and - _ . ~, one byte at a time, so a
// multi-byte UTF-8 character becomes one %XX per byte; e.g. "a b" becomes "a%20b".
std::string encode(const std::string &value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            // High half of the byte first, then the low half, in upper-case hex: the byte 0x2F
            // gives "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The IK4VSession handed to callers: most methods record the call in the call log and forward to
// the SessionCore, which may outlive this object through other shared_ptr copies.
class Session : public RefCounted<IK4VSession>
{
public:
    explicit Session(std::shared_ptr<SessionCore> core) : RefCounted("session"), mCore(std::move(core)) {}

    // The last reference to the session object ends the core's work through shutdown(); the core
    // object itself stays alive while other shared_ptr copies of it exist.
    ~Session() override { mCore->shutdown(); }

    IK4VLoginRules *getLoginRules() override
    {
        // Login rules are only given out while the status is Connected; any other status, or a
        // fault hit, gives null.
        if (mCore->status() != SessionCore::Status::Connected || faults::hit("IK4VSession::getLoginRules"))
            return nullptr;
        return createLoginRules(mCore);
    }

    bool login(const char *user, const char *password, const char *url, const char *connection) override
    {
        // The call is recorded before the fault check, so it appears in the log even when the
        // fault then makes it return false.
        record("IK4VSession::login", {str(user), str(password), str(url), str(connection)});
        if (faults::hit("IK4VSession::login"))
            return false;
        // Both login variants share the core's login path; the last argument tells it whether the
        // second string is a token rather than a password.
        return mCore->login(user, password, url, connection, false);
    }

    bool loginWithToken(const char *user, const char *token, const char *url,
                        const char *connection) override
    {
        record("IK4VSession::loginWithToken", {str(user), str(token), str(url), str(connection)});
        if (faults::hit("IK4VSession::loginWithToken"))
            return false;
        return mCore->login(user, token, url, connection, true);
    }

    void logout() override
    {
        record("IK4VSession::logout");
        mCore->logout();
    }

    void subscribeSessionStatus(IK4VSessionStatus *listener) override
    {
        record("IK4VSession::subscribeSessionStatus", {ptr(listener, "listener")});
        mCore->statusListeners.subscribe(listener);
    }

    void unsubscribeSessionStatus(IK4VSessionStatus *listener) override
    {
        record("IK4VSession::unsubscribeSessionStatus", {ptr(listener, "listener")});
        mCore->statusListeners.unsubscribe(listener);
    }

    IK4VSessionDescriptorCollection *getTradingSessionDescriptors() override
    {
        if (faults::hit("IK4VSession::getTradingSessionDescriptors"))
            return nullptr;
        // The collection is a snapshot of the core's offered trading sessions, handed out with one
        // reference owned by the caller.
        return new SessionDescriptorCollection(mCore->offeredTradingSessions());
    }

    void setTradingSession(const char *sessionId, const char *pin) override
    {
        record("IK4VSession::setTradingSession", {str(sessionId), str(pin)});
        mCore->setTradingSession(sessionId, pin);
    }

    void subscribeResponse(IK4VResponseListener *listener) override
    {
        record("IK4VSession::subscribeResponse", {ptr(listener, "listener")});
        mCore->responseListeners.subscribe(listener);
    }

    void unsubscribeResponse(IK4VResponseListener *listener) override
    {
        record("IK4VSession::unsubscribeResponse", {ptr(listener, "listener")});
        mCore->responseListeners.unsubscribe(listener);
    }

    void subscribeSystemPropertiesChange(IK4VSystemPropertiesListener *listener) override
    {
        record("IK4VSession::subscribeSystemPropertiesChange", {ptr(listener, "listener")});
        mCore->propertyListeners.subscribe(listener);
    }

    void unsubscribeSystemPropertiesChange(IK4VSystemPropertiesListener *listener) override
    {
        record("IK4VSession::unsubscribeSystemPropertiesChange", {ptr(listener, "listener")});
        mCore->propertyListeners.unsubscribe(listener);
    }

    IK4VRequestFactory *getRequestFactory() override
    {
        if (faults::hit("IK4VSession::getRequestFactory"))
            return nullptr;
        // The factory comes from the core's SessionRequests, which exists only after start();
        // createSession starts the core before making this object.
        return mCore->requests().createFactory();
    }

    IK4VResponseReaderFactory *getResponseReaderFactory() override
    {
        if (faults::hit("IK4VSession::getResponseReaderFactory"))
            return nullptr;
        // The response reader factory does not depend on this session's core.
        return trading::createResponseReaderFactory();
    }

    void sendRequest(IK4VRequest *request) override
    {
        record("IK4VSession::sendRequest", {ptr(request, "request")});
        mCore->requests().send(request);
    }

    void setRequestsTimeout(unsigned long long timeout) override
    {
        record("IK4VSession::setRequestsTimeout", {std::to_string(timeout)});
        mCore->setRequestsTimeout(timeout);
    }

    unsigned long long getRequestsTimeout() override { return mCore->requestsTimeout(); }

    IK4VTimeConverter *getTimeConverter() override
    {
        if (faults::hit("IK4VSession::getTimeConverter"))
            return nullptr;
        // The converter works in the server zone of the core's settings, which stay fixed for the
        // core's life.
        return createTimeConverter(mCore->settings().serverZone);
    }

    void setPriceUpdateMode(K4VPriceUpdateMode mode) override
    {
        record("IK4VSession::setPriceUpdateMode", {num(static_cast<int>(mode))});
        mCore->setPriceUpdateMode(mode);
    }

    K4VPriceUpdateMode getPriceUpdateMode() override { return mCore->priceUpdateMode(); }

    double getServerTime() override
    {
        double value = 0.0;
        // When faults::hit reports a hit, the value it leaves in `value` is returned instead of
        // the clock's time.
        if (faults::hit("IK4VSession::getServerTime", &value))
            return value;
        // Current UTC seconds, shifted into the server zone, then turned into an OLE date.
        return secondsToOle(utcToZone(clock::nowSeconds(), mCore->settings().serverZone));
    }

    int getReportURL(char *buffer, int size, const char *accountId, const char *format,
                     const char *language, double from, double to) override
    {
        record("IK4VSession::getReportURL", {ptr(buffer, "buffer"), num(size), str(accountId), str(format),
                                             str(language), real(from), real(to)});
        double value = 0.0;
        // Under a fault hit, the number faults::hit stores is cast to int and returned as the
        // result code.
        if (faults::hit("IK4VSession::getReportURL", &value))
            return static_cast<int>(value);
        // The checks run in a fixed order and the first failing one picks the code: finalised
        // server, no report URL, not connected, missing or foreign account, no sub-id; e.g. a
        // disconnected session with no report URL gets NotSupported, not NotLogged.
        if (Server::instance().finalized())
            return static_cast<int>(K4VReportUrlError::NoSession);
        const Settings &settings = mCore->settings();
        if (settings.reportUrl.empty())
            return static_cast<int>(K4VReportUrlError::NotSupported);
        if (mCore->status() != SessionCore::Status::Connected)
            return static_cast<int>(K4VReportUrlError::NotLogged);
        // Reports are of the logged-in user's own accounts only.
        if (!accountId || !*accountId || !mCore->ownsAccount(accountId))
            return static_cast<int>(K4VReportUrlError::NoAccID);
        const std::string subId = mCore->subId();
        if (subId.empty())
            return static_cast<int>(K4VReportUrlError::NoSubID);
        // Builds reportUrl?account=…&subid=…&from=…&to=…&format=…&language=…; account, sub-id,
        // format and language are percent-encoded, the days are plain "YYYY-MM-DD" text, and a
        // null or empty format or language falls back to "html" or "enu".
        const std::string url = settings.reportUrl + "?account=" + encode(accountId) +
                                "&subid=" + encode(subId) + "&from=" + day(from) + "&to=" + day(to) +
                                "&format=" + encode(format && *format ? format : "html") +
                                "&language=" + encode(language && *language ? language : "enu");
        // Copies the URL out through copyOut, giving it TooSmallBuffer as the code for a buffer
        // that cannot hold the text.
        return copyOut(url, buffer, size, static_cast<int>(K4VReportUrlError::TooSmallBuffer));
    }

    int getToken(char *buffer, int size) override
    {
        record("IK4VSession::getToken", {ptr(buffer, "buffer"), num(size)});
        double value = 0.0;
        if (faults::hit("IK4VSession::getToken", &value))
            return static_cast<int>(value);
        if (Server::instance().finalized())
            return static_cast<int>(K4VTokenError::NoSession);
        const std::string token = mCore->token();
        // An empty token means no current login and is reported as NotLogged.
        if (token.empty())
            return static_cast<int>(K4VTokenError::NotLogged);
        return copyOut(token, buffer, size, static_cast<int>(K4VTokenError::TooSmallBuffer));
    }

    IK4VTableManager *getTableManager() override
    {
        if (faults::hit("IK4VSession::getTableManager"))
            return nullptr;
        return mCore->tables().manager();
    }

    IK4VTableManager *getTableManagerByAccount(const char *accountId) override
    {
        record("IK4VSession::getTableManagerByAccount", {str(accountId)});
        return mCore->tables().managerOf(accountId);
    }

    void useTableManager(K4VTableManagerMode mode, IK4VTableManagerListener *listener) override
    {
        record("IK4VSession::useTableManager", {num(static_cast<int>(mode)), ptr(listener, "listener")});
        mCore->tables().use(mode, listener);
    }

    IK4VSessionStatus::K4VSessionStatus getSessionStatus() override { return mCore->status(); }

    // Lets coreOf reach the core behind a session object of this file's type.
    const std::shared_ptr<SessionCore> &core() const { return mCore; }

    bool setPriceRefreshRate(int rate) override
    {
        record("IK4VSession::setPriceRefreshRate", {num(rate)});
        return mCore->setPriceRefreshRate(rate);
    }

    int getPriceRefreshRate() override { return mCore->priceRefreshRate(); }
    // The bounds are the fixed constants of SessionCore (100 and 10000); setPriceRefreshRate
    // reports through its bool whether the core accepted a rate.
    int getMinPriceRefreshRate() override { return SessionCore::kMinPriceRefreshRate; }
    int getMaxPriceRefreshRate() override { return SessionCore::kMaxPriceRefreshRate; }

    // The core returns a temporary std::string, so its text goes through this object's StringPool
    // before a pointer is handed out; getUserName does the same.
    const char *getSessionSubId() override { return mStrings.intern(mCore->subId()); }

    void setChartSessionMode(K4VChartSessionMode mode) override
    {
        record("IK4VSession::setChartSessionMode", {num(static_cast<int>(mode))});
        mCore->setChartSessionMode(mode);
    }

    K4VChartSessionMode getChartSessionMode() override { return mCore->chartSessionMode(); }

    void subscribeChartSessionStatus(IK4VChartSessionStatus *listener) override
    {
        record("IK4VSession::subscribeChartSessionStatus", {ptr(listener, "listener")});
        mCore->chartStatusListeners.subscribe(listener);
    }

    void unsubscribeChartSessionStatus(IK4VChartSessionStatus *listener) override
    {
        record("IK4VSession::unsubscribeChartSessionStatus", {ptr(listener, "listener")});
        mCore->chartStatusListeners.unsubscribe(listener);
    }

    IK4VChartSessionStatus::K4VChartSessionStatus getChartSessionStatus() override
    {
        return mCore->chartStatus();
    }

    K4VUserKind getUserKind() override { return mCore->userKind(); }
    const char *getUserName() override { return mStrings.intern(mCore->userName()); }

    IK4VCommissionsProvider *getCommissionsProvider() override
    {
        if (faults::hit("IK4VSession::getCommissionsProvider"))
            return nullptr;
        return mCore->requests().commissionsProvider();
    }

    IK4VRolloverProvider *getRolloverProvider() override
    {
        if (faults::hit("IK4VSession::getRolloverProvider"))
            return nullptr;
        return mCore->requests().rolloverProvider();
    }

    void forceClose() override
    {
        record("IK4VSession::forceClose");
        mCore->forceClose();
    }

private:
    // Set only by the constructor; createSession always passes a core made by make_shared, so it
    // is never null there.
    std::shared_ptr<SessionCore> mCore;
    // Backs the char pointers returned by getSessionSubId and getUserName.
    StringPool mStrings;
};

} // namespace

// The core gets its id and starts its dispatcher before the server lists it, and only then is the
// face made; a finalised server or a fault hit gives null before anything is built.
IK4VSession *createSession()
{
    if (Server::instance().finalized() || faults::hit("CK4VTransport::createSession"))
        return nullptr;
    try
    {
        // Settings are read from the environment once per session and then stay fixed for the
        // core's life.
        auto core = std::make_shared<SessionCore>(Settings::fromEnvironment());
        const long long id = Server::instance().newSessionId();
        core->start(id);
        Server::instance().addSession(id, core);
        return new Session(core);
    }
    catch (const std::exception &)
    {
        return nullptr; // no memory or no thread for the session
    }
}

std::shared_ptr<SessionCore> coreOf(IK4VSession *session)
{
    // dynamic_cast tells this file's Session from any other IK4VSession implementation; null input
    // and foreign objects both give a null core.
    auto *own = dynamic_cast<Session *>(session);
    return own ? own->core() : nullptr;
}

} // namespace standin
