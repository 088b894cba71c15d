#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the trades table: an open position.
/// Each getter reads the cell of its column: texts stay valid while the row
/// lives (null for an absent text), dates are OLE automation dates.
class IK4VTradeRow : public IK4VRow
{
public:
    virtual const char *getTradeID() = 0;
    virtual const char *getAccountID() = 0;
    virtual const char *getAccountName() = 0;
    virtual const char *getAccountKind() = 0;
    virtual const char *getOfferID() = 0;
    virtual int getAmount() = 0;
    virtual const char *getBuySell() = 0;
    virtual double getOpenRate() = 0;
    virtual double getOpenTime() = 0;
    virtual const char *getOpenQuoteID() = 0;
    virtual const char *getOpenOrderID() = 0;
    virtual const char *getOpenOrderReqID() = 0;
    virtual const char *getOpenOrderRequestTXT() = 0;
    virtual double getCommission() = 0;
    virtual double getRolloverInterest() = 0;
    virtual const char *getTradeIDOrigin() = 0;
    virtual const char *getValueDate() = 0;
    virtual const char *getParties() = 0;
    virtual double getDividends() = 0;
};

/// A trades row as the live table holds it, with the profit and loss the table computes from the current prices.
class IK4VTradeTableRow : public IK4VTradeRow
{
public:
    virtual double getUsedMargin() = 0;
    virtual double getPL() = 0;
    virtual double getGrossPL() = 0;
    virtual double getClose() = 0;
    virtual double getStop() = 0;
    virtual double getLimit() = 0;
    virtual const char *getStopOrderID() = 0;
    virtual const char *getLimitOrderID() = 0;
    virtual const char *getInstrument() = 0;
    virtual double getTrailRate() = 0;
    virtual int getTrailStep() = 0;
    virtual double getCloseCommission() = 0;
};
