#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VAccountRow;
class IK4VOfferRow;
class IK4VRolloverProviderListener;

/// Rollover (overnight interest) per lot of an offer for an account, in the
/// account's currency. The values are there once the status is ready.
class IK4VRolloverProvider : public IAddRef
{
public:
    virtual double getRolloverBuy(IK4VOfferRow *offer, IK4VAccountRow *account) = 0;
    virtual double getRolloverSell(IK4VOfferRow *offer, IK4VAccountRow *account) = 0;
    virtual K4VRolloverStatus getStatus() = 0;
    virtual void subscribe(IK4VRolloverProviderListener *listener) = 0;
    /// Returns when no notification to `listener` is in progress or will start,
    /// unless called from inside one of its notifications.
    virtual void unsubscribe(IK4VRolloverProviderListener *listener) = 0;
    /// Loads the rollover profiles again: the status goes to loading, then ready.
    virtual void refreshRolloverProfiles() = 0;
};
