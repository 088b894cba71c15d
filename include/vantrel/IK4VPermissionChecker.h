/*
 * Answers, for the logged-in user, whether an order or quote operation may be done on an
 * instrument, each answer being a K4VPermissionStatus rather than a bool. The order queries come
 * in create, change and delete triples per order kind: market open, market close, entry,
 * stop/limit, net close and net stop/limit. Further queries cover quotes, OCO and OTO creation,
 * contingency groups and offer subscription. The eight trailing-mode queries take no instrument,
 * so their answers cover dynamic and fluctuate trailing for every instrument alike.
 */
#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

/// What the logged-in user may do, per instrument (a null-terminated name,
/// borrowed for the call; null or unknown names included) and for the trailing
/// modes of orders.
class IK4VPermissionChecker : public IAddRef
{
public:
    // Create, change and delete each have their own query and may answer differently, so ask the
    // one that matches the request about to be built.
    virtual K4VPermissionStatus canCreateMarketOpenOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeMarketOpenOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteMarketOpenOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canCreateMarketCloseOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeMarketCloseOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteMarketCloseOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canCreateEntryOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeEntryOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteEntryOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canCreateStopLimitOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeStopLimitOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteStopLimitOrder(const char *instrument) = 0;
    // Requesting, accepting and deleting a quote are checked apart from the market-order rights
    // above.
    virtual K4VPermissionStatus canRequestQuote(const char *instrument) = 0;
    virtual K4VPermissionStatus canAcceptQuote(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteQuote(const char *instrument) = 0;
    virtual K4VPermissionStatus canCreateOco(const char *instrument) = 0;
    virtual K4VPermissionStatus canCreateOto(const char *instrument) = 0;
    // Joining a new group, joining an existing group and leaving a group are three separate
    // answers.
    virtual K4VPermissionStatus canJoinToNewContingencyGroup(const char *instrument) = 0;
    virtual K4VPermissionStatus canJoinToExistingContingencyGroup(const char *instrument) = 0;
    virtual K4VPermissionStatus canRemoveFromContingencyGroup(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeOfferSubscription(const char *instrument) = 0;
    // Net close orders have their own triple, apart from the market close triple.
    virtual K4VPermissionStatus canCreateNetCloseOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeNetCloseOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteNetCloseOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canCreateNetStopLimitOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canChangeNetStopLimitOrder(const char *instrument) = 0;
    virtual K4VPermissionStatus canDeleteNetStopLimitOrder(const char *instrument) = 0;
    // Stop and limit are checked apart from entry stop and entry limit.
    virtual K4VPermissionStatus canUseDynamicTrailingForStop() = 0;
    virtual K4VPermissionStatus canUseDynamicTrailingForLimit() = 0;
    virtual K4VPermissionStatus canUseDynamicTrailingForEntryStop() = 0;
    virtual K4VPermissionStatus canUseDynamicTrailingForEntryLimit() = 0;
    virtual K4VPermissionStatus canUseFluctuateTrailingForStop() = 0;
    virtual K4VPermissionStatus canUseFluctuateTrailingForLimit() = 0;
    virtual K4VPermissionStatus canUseFluctuateTrailingForEntryStop() = 0;
    virtual K4VPermissionStatus canUseFluctuateTrailingForEntryLimit() = 0;
};
