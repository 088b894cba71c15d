#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VMessageRow;
class IK4VRequest;
class IK4VTimeframe;
class IK4VTimeframeCollection;
class IK4VValueMap;

/// Builds requests and value maps for one session. A create operation that fails
/// returns null and leaves the reason in getLastError().
class IK4VRequestFactory : public IAddRef
{
public:
    /// The session's timeframes usable for market-data snapshots; one reference
    /// for the caller, null when the session has none.
    virtual IK4VTimeframeCollection *getTimeframeCollection() = 0;
    virtual IK4VRequest *createMarketDataSnapshotRequestInstrument(const char *instrument,
                                                                   IK4VTimeframe *timeframe,
                                                                   int maxBars) = 0;
    /// Sets the time range (OLE dates; 0 means open) of a market-data snapshot
    /// request; other requests are left unchanged.
    virtual void fillMarketDataSnapshotRequestTime(IK4VRequest *request, double timeFrom,
                                                   double timeTo, bool isIncludeWeekends,
                                                   K4VCandleOpenPriceMode candleOpenPriceMode) = 0;
    virtual IK4VRequest *createConfirmationMailRequest(IK4VMessageRow *message) = 0;
    virtual IK4VRequest *createRefreshTableRequest(K4VTable table) = 0;
    virtual IK4VRequest *createRefreshTableRequestByAccount(K4VTable table, const char *account) = 0;
    /// Validates the map (command, order type and the parameters they need) and
    /// builds the request, with children for contingent commands.
    virtual IK4VRequest *createOrderRequest(IK4VValueMap *valueMap) = 0;
    virtual IK4VValueMap *createValueMap() = 0;
    /// The reason of the last failed create operation, or null when none failed;
    /// a text stays valid while the factory lives.
    virtual const char *getLastError() = 0;
};
