#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VAccountTableRow;
class IK4VOfferTableRow;

/// One commission rule: when it is charged, per what, how much and at least how much.
class IK4VCommissionDescription : public IAddRef
{
public:
    virtual K4VCommissionStage getStage() = 0;
    virtual K4VCommissionUnitType getUnitType() = 0;
    virtual double getCommissionValue() = 0;
    virtual double getMinCommission() = 0;
};

class IK4VCommissionDescriptionsCollection : public IAddRef
{
public:
    virtual int size() = 0;
    /// The description at `index` with one reference for the caller; null when
    /// out of range.
    virtual IK4VCommissionDescription *get(int index) = 0;
};

/// Notifications of the commissions provider, called on the library's threads.
class IK4VCommissionProviderListener : public IAddRef
{
public:
    virtual void onChangeCommissionProviderStatus(K4VCommissionStatus status) = 0;
    /// The commissions changed: figures computed earlier must be computed again.
    virtual void onNeedUpdateCommissions() = 0;
};

/// The commission rules of the session's accounts and the commissions they give.
class IK4VCommissionsProvider : public IAddRef
{
public:
    /// The rules for an offer (by id) and an account (by id); one reference for the
    /// caller, null for an unknown offer or account or before the rules are loaded.
    virtual IK4VCommissionDescriptionsCollection *getCommissionDescriptions(const char *offerID,
                                                                           const char *accountID) = 0;
    virtual K4VCommissionStatus getStatus() = 0;
    /// The provider keeps its own reference on a subscribed listener.
    virtual void subscribe(IK4VCommissionProviderListener *listener) = 0;
    virtual void unsubscribe(IK4VCommissionProviderListener *listener) = 0;
    /// Commission in the account's currency for opening `amount` on the side
    /// `buySell` (K4V2::Buy or K4V2::Sell) at `rate`; 0 when an argument is invalid.
    virtual double calcOpenCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account,
                                      int amount, const char *buySell, double rate) = 0;
    virtual double calcCloseCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account,
                                       int amount, const char *buySell, double rate) = 0;
    virtual double calcTotalCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account,
                                       int amount, const char *buySell, double openRate,
                                       double closeRate) = 0;
};
