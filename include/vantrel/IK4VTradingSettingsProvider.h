#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VAccountRow;

/// The limits the server applies to orders, per instrument and, where they
/// depend on it, per account. Distances and trailing steps are in pips, amounts
/// in units of the instrument. The account is borrowed for the call.
class IK4VTradingSettingsProvider : public IAddRef
{
public:
    virtual int getCondDistStopForTrade(const char *instrument) = 0;
    virtual int getCondDistLimitForTrade(const char *instrument) = 0;
    virtual int getCondDistEntryStop(const char *instrument) = 0;
    virtual int getCondDistEntryLimit(const char *instrument) = 0;
    virtual int getMinQuantity(const char *instrument, IK4VAccountRow *account) = 0;
    virtual int getMaxQuantity(const char *instrument, IK4VAccountRow *account) = 0;
    virtual int getBaseUnitSize(const char *instrument, IK4VAccountRow *account) = 0;
    virtual K4VMarketStatus getMarketStatus(const char *instrument) = 0;
    virtual int getMinTrailingStep() = 0;
    virtual int getMaxTrailingStep() = 0;
    /// The margin requirement of one lot in the account's currency.
    virtual double getMarginPerLot(const char *instrument, IK4VAccountRow *account) = 0;
    /// The maintenance margin requirement.
    virtual double getMmr(const char *instrument, IK4VAccountRow *account) = 0;
    /// The three margin levels; true when the three-level margin policy is used.
    virtual bool getMargins(const char *instrument, IK4VAccountRow *account, double &mmr,
                            double &emr, double &lmr) = 0;
};
