#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the orders table: an order waiting or being executed.
/// Each getter reads the cell of its column: texts stay valid while the row
/// lives (null for an absent text), dates are OLE automation dates.
class IK4VOrderRow : public IK4VRow
{
public:
    virtual const char *getOrderID() = 0;
    virtual const char *getRequestID() = 0;
    virtual double getRate() = 0;
    virtual double getExecutionRate() = 0;
    virtual double getRateMin() = 0;
    virtual double getRateMax() = 0;
    virtual const char *getTradeID() = 0;
    virtual const char *getAccountID() = 0;
    virtual const char *getAccountName() = 0;
    virtual const char *getOfferID() = 0;
    virtual bool getNetQuantity() = 0;
    virtual const char *getBuySell() = 0;
    virtual const char *getStage() = 0;
    virtual const char *getType() = 0;
    virtual const char *getStatus() = 0;
    virtual double getStatusTime() = 0;
    virtual int getAmount() = 0;
    virtual double getLifetime() = 0;
    virtual double getAtMarket() = 0;
    virtual int getTrailStep() = 0;
    virtual double getTrailRate() = 0;
    virtual const char *getTimeInForce() = 0;
    virtual const char *getAccountKind() = 0;
    virtual const char *getRequestTXT() = 0;
    virtual const char *getContingentOrderID() = 0;
    virtual int getContingencyType() = 0;
    virtual const char *getPrimaryID() = 0;
    virtual int getOriginAmount() = 0;
    virtual int getFilledAmount() = 0;
    virtual bool getWorkingIndicator() = 0;
    virtual const char *getPegType() = 0;
    virtual double getPegOffset() = 0;
    virtual double getPegOffsetMin() = 0;
    virtual double getPegOffsetMax() = 0;
    virtual double getExpireDate() = 0;
    virtual const char *getValueDate() = 0;
    virtual const char *getParties() = 0;
    virtual int getSide() = 0;
};

/// An orders row as the live table holds it, with its attached stop and limit.
class IK4VOrderTableRow : public IK4VOrderRow
{
public:
    virtual double getStop() = 0;
    virtual double getLimit() = 0;
    virtual const char *getStopOrderID() = 0;
    virtual const char *getLimitOrderID() = 0;
    virtual int getTypeStop() = 0;
    virtual int getTypeLimit() = 0;
    virtual int getStopTrailStep() = 0;
    virtual double getStopTrailRate() = 0;
};
