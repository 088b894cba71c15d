#pragma once

#include <dorlinth/IDorlinth.h>
#include <halvorn/IAddRef.h>
#include <halvorn/IError.h>
#include <vantrel/IK4VTimeframe.h>

class IK4VMarketDataSnapshotResponseReader;
class IK4VSession;

namespace halvorn {

/// A request for the prices of one instrument and timeframe.
class IPriceHistoryCommunicatorRequest : public IAddRef
{
public:
    /// The instrument's name (borrowed), or null.
    virtual const char *getInstrument() = 0;
    /// The range asked for, OLE dates; 0.0 stands for an open end.
    virtual double getFromDate() = 0;
    virtual double getToDate() = 0;
    /// The number of bars (or ticks) asked for; 0 for the library's choice.
    virtual int getQuotesCount() = 0;
    /// The timeframe with one reference for the caller, or null.
    virtual IK4VTimeframe *getTimeframe() = 0;
};

/// The prices a request brought; read through createResponseReader.
class IPriceHistoryCommunicatorResponse : public IAddRef
{
};

/// Makes the trading API's timeframes. Error out-parameters must point to a null
/// slot; a set slot holds one reference for the caller.
class ITimeframeFactory : public IAddRef
{
public:
    /// The timeframe of an identifier ("m1", "H4" ...), one reference for the
    /// caller, or null with the error slot set.
    virtual IK4VTimeframe *create(const char *id, IError **error) = 0;
    virtual IK4VTimeframe *createByUnit(K4VTimeframeUnit unit, int size, IError **error) = 0;
};

/// Told, on a thread of the library, how a request of the communicator ended.
/// Arguments are borrowed for the call.
class IPriceHistoryCommunicatorListener : public IAddRef
{
public:
    virtual void onRequestCompleted(IPriceHistoryCommunicatorRequest *request,
                                    IPriceHistoryCommunicatorResponse *response) = 0;
    virtual void onRequestFailed(IPriceHistoryCommunicatorRequest *request, IError *error) = 0;
    virtual void onRequestCancelled(IPriceHistoryCommunicatorRequest *request) = 0;
};

/// Told, on a thread of the library, of the communicator's readiness.
class IPriceHistoryCommunicatorStatusListener : public IAddRef
{
public:
    virtual void onCommunicatorStatusChanged(bool ready) = 0;
    virtual void onCommunicatorInitFailed(IError *error) = 0;
};

/// Downloads price history over a session of the trading API. Error
/// out-parameters must point to a null slot; a set slot holds one reference for
/// the caller. Listeners are kept (with a reference) until removed.
class IPriceHistoryCommunicator : public IAddRef
{
public:
    virtual void addListener(IPriceHistoryCommunicatorListener *listener) = 0;
    virtual void removeListener(IPriceHistoryCommunicatorListener *listener) = 0;
    virtual void addStatusListener(IPriceHistoryCommunicatorStatusListener *listener) = 0;
    virtual void removeStatusListener(IPriceHistoryCommunicatorStatusListener *listener) = 0;
    /// One reference for the caller, or null.
    virtual ITimeframeFactory *getTimeframeFactory() = 0;
    /// A request (dates as OLE dates, 0.0 for an open end), one reference for
    /// the caller, or null with the error slot set.
    virtual IPriceHistoryCommunicatorRequest *createRequest(const char *instrument, IK4VTimeframe *timeframe,
                                                            double from, double to, int quotesCount,
                                                            IError **error) = 0;
    /// Starts the download; its outcome reaches the listeners. False with the
    /// error slot (when given) set when refused.
    virtual bool sendRequest(IPriceHistoryCommunicatorRequest *request, IError **error) = 0;
    virtual void cancelRequest(IPriceHistoryCommunicatorRequest *request) = 0;
    virtual bool isReady() = 0;
    /// A reader of the response's prices, one reference for the caller, or null
    /// with the error slot set.
    virtual IK4VMarketDataSnapshotResponseReader *createResponseReader(IPriceHistoryCommunicatorResponse *response,
                                                                       IError **error) = 0;
    /// The communicator's quotes library, one reference for the caller, or null.
    virtual dorlinth::IDorlinth *getDorlinth() = 0;
};

/// Makes communicators.
class __attribute__((visibility("default"))) PriceHistoryCommunicatorFactory
{
public:
    PriceHistoryCommunicatorFactory() = delete;

    /// A communicator over a session (which it keeps a reference on); `storage`
    /// names the library's cache. One reference for the caller, or null with the
    /// error slot set.
    static IPriceHistoryCommunicator *createCommunicator(IK4VSession *session, const char *storage,
                                                         IError **error);
    static void setProxy(const char *host, int port, const char *user, const char *password);
};

} // namespace halvorn
