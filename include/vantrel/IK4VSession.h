#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/IK4VChartSessionStatus.h>
#include <vantrel/IK4VSessionStatus.h>
#include <vantrel/K4V2Enums.h>

class IK4VLoginRules;
class IK4VSessionDescriptorCollection;
class IK4VResponseListener;
class IK4VSystemPropertiesListener;
class IK4VRequestFactory;
class IK4VResponseReaderFactory;
class IK4VRequest;
class IK4VTimeConverter;
class IK4VTableManager;
class IK4VTableManagerListener;
class IK4VCommissionsProvider;
class IK4VRolloverProvider;

/// One connection to a trading server. Every operation returns at once: the
/// results of login, logout and requests arrive through the subscribed listeners
/// on the session's own thread. Getters of objects hand over one reference (null
/// allowed); listeners are passed without a reference (the session takes its own
/// while subscribed); string arguments may be null and are copied; returned
/// strings stay valid while the session lives.
class IK4VSession : public IAddRef
{
public:
    virtual IK4VLoginRules *getLoginRules() = 0;

    /// Starts logging in `user` with `password` at the server list `url` over the
    /// connection named `connection`. False when the session cannot start a login
    /// now (it is not disconnected).
    virtual bool login(const char *user, const char *password, const char *url,
                       const char *connection) = 0;
    /// As login, with a single-sign-on token that getToken of a logged-in session
    /// gave in place of the password.
    virtual bool loginWithToken(const char *user, const char *token, const char *url,
                                const char *connection) = 0;
    virtual void logout() = 0;

    virtual void subscribeSessionStatus(IK4VSessionStatus *listener) = 0;
    virtual void unsubscribeSessionStatus(IK4VSessionStatus *listener) = 0;

    /// The trading sessions of the connection once the server has offered them.
    virtual IK4VSessionDescriptorCollection *getTradingSessionDescriptors() = 0;
    /// Answers the trading-session request: the chosen session's id and its PIN
    /// (null when it needs none).
    virtual void setTradingSession(const char *sessionId, const char *pin) = 0;

    virtual void subscribeResponse(IK4VResponseListener *listener) = 0;
    virtual void unsubscribeResponse(IK4VResponseListener *listener) = 0;
    virtual void subscribeSystemPropertiesChange(IK4VSystemPropertiesListener *listener) = 0;
    virtual void unsubscribeSystemPropertiesChange(IK4VSystemPropertiesListener *listener) = 0;

    virtual IK4VRequestFactory *getRequestFactory() = 0;
    virtual IK4VResponseReaderFactory *getResponseReaderFactory() = 0;
    virtual void sendRequest(IK4VRequest *request) = 0;

    /// Milliseconds.
    virtual void setRequestsTimeout(unsigned long long timeout) = 0;
    virtual unsigned long long getRequestsTimeout() = 0;

    virtual IK4VTimeConverter *getTimeConverter() = 0;

    virtual void setPriceUpdateMode(K4VPriceUpdateMode mode) = 0;
    virtual K4VPriceUpdateMode getPriceUpdateMode() = 0;

    /// The server's clock, an OLE date in the server's time zone.
    virtual double getServerTime() = 0;

    /// Two-call protocol: with a null buffer returns the buffer size the URL
    /// needs (terminating zero included); with a buffer of `size` bytes fills it
    /// and returns the URL's length. A negative result is a K4VReportUrlError.
    virtual int getReportURL(char *buffer, int size, const char *accountId,
                             const char *format, const char *language, double from,
                             double to) = 0;
    /// The same protocol for the single-sign-on token; a negative result is a
    /// K4VTokenError.
    virtual int getToken(char *buffer, int size) = 0;

    virtual IK4VTableManager *getTableManager() = 0;
    virtual IK4VTableManager *getTableManagerByAccount(const char *accountId) = 0;
    virtual void useTableManager(K4VTableManagerMode mode, IK4VTableManagerListener *listener) = 0;

    virtual IK4VSessionStatus::K4VSessionStatus getSessionStatus() = 0;

    /// False (and nothing changes) for a rate outside the bounds below.
    virtual bool setPriceRefreshRate(int rate) = 0;
    virtual int getPriceRefreshRate() = 0;
    virtual int getMinPriceRefreshRate() = 0;
    virtual int getMaxPriceRefreshRate() = 0;

    virtual const char *getSessionSubId() = 0;

    /// Takes effect at the next login.
    virtual void setChartSessionMode(K4VChartSessionMode mode) = 0;
    virtual K4VChartSessionMode getChartSessionMode() = 0;
    virtual void subscribeChartSessionStatus(IK4VChartSessionStatus *listener) = 0;
    virtual void unsubscribeChartSessionStatus(IK4VChartSessionStatus *listener) = 0;
    virtual IK4VChartSessionStatus::K4VChartSessionStatus getChartSessionStatus() = 0;

    virtual K4VUserKind getUserKind() = 0;
    virtual const char *getUserName() = 0;

    virtual IK4VCommissionsProvider *getCommissionsProvider() = 0;
    virtual IK4VRolloverProvider *getRolloverProvider() = 0;

    /// Drops the connection at once, without the logout exchange.
    virtual void forceClose() = 0;
};
