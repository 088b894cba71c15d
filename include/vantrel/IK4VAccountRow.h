#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the accounts table: an account with its balance and margin terms.
/// Each getter reads the cell of its column: texts stay valid while the row
/// lives (null for an absent text), dates are OLE automation dates.
class IK4VAccountRow : public IK4VRow
{
public:
    virtual const char *getAccountID() = 0;
    virtual const char *getAccountName() = 0;
    virtual const char *getAccountKind() = 0;
    virtual double getBalance() = 0;
    virtual double getNonTradeEquity() = 0;
    virtual double getM2MEquity() = 0;
    virtual const char *getMarginCallFlag() = 0;
    virtual double getLastMarginCallDate() = 0;
    virtual const char *getMaintenanceType() = 0;
    virtual int getAmountLimit() = 0;
    virtual int getBaseUnitSize() = 0;
    virtual bool getMaintenanceFlag() = 0;
    virtual const char *getManagerAccountID() = 0;
    virtual const char *getLeverageProfileID() = 0;
    virtual double getHedgeMarginPCT() = 0;
    virtual const char *getATPID() = 0;
    virtual const char *getARPID() = 0;
};

/// An accounts row as the live table holds it, with the equity and margins the table computes.
class IK4VAccountTableRow : public IK4VAccountRow
{
public:
    virtual double getUsedMargin() = 0;
    virtual double getUsedMargin3() = 0;
    virtual double getEquity() = 0;
    virtual double getDayPL() = 0;
    virtual double getUsableMargin() = 0;
    virtual double getGrossPL() = 0;
    virtual int getUsableMarginInPercentage() = 0;
    virtual int getUsableMaintMarginInPercentage() = 0;
};
