#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the closed-trades table: a position closed during the trading day.
/// Each getter reads the cell of its column: texts stay valid while the row
/// lives (null for an absent text), dates are OLE automation dates.
class IK4VClosedTradeRow : public IK4VRow
{
public:
    virtual const char *getTradeID() = 0;
    virtual const char *getAccountID() = 0;
    virtual const char *getAccountName() = 0;
    virtual const char *getAccountKind() = 0;
    virtual const char *getOfferID() = 0;
    virtual int getAmount() = 0;
    virtual const char *getBuySell() = 0;
    virtual double getGrossPL() = 0;
    virtual double getCommission() = 0;
    virtual double getRolloverInterest() = 0;
    virtual double getOpenRate() = 0;
    virtual const char *getOpenQuoteID() = 0;
    virtual double getOpenTime() = 0;
    virtual const char *getOpenOrderID() = 0;
    virtual const char *getOpenOrderReqID() = 0;
    virtual const char *getOpenOrderRequestTXT() = 0;
    virtual const char *getOpenOrderParties() = 0;
    virtual double getCloseRate() = 0;
    virtual const char *getCloseQuoteID() = 0;
    virtual double getCloseTime() = 0;
    virtual const char *getCloseOrderID() = 0;
    virtual const char *getCloseOrderReqID() = 0;
    virtual const char *getCloseOrderRequestTXT() = 0;
    virtual const char *getCloseOrderParties() = 0;
    virtual const char *getTradeIDOrigin() = 0;
    virtual const char *getTradeIDRemain() = 0;
    virtual const char *getValueDate() = 0;
    virtual double getDividends() = 0;
};

/// A closed-trades row as the live table holds it, with the values the table computes.
class IK4VClosedTradeTableRow : public IK4VClosedTradeRow
{
public:
    virtual double getPL() = 0;
    virtual const char *getInstrument() = 0;
    virtual double getNetPL() = 0;
};
