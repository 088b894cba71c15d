/*
 * Declares the reference-counted interface for reading one market-data quote, one field per
 * getter: the instrument, ask and bid price sets, the request and trading-session identifiers, and
 * each side's own id, condition, type and expiry. Nothing is parsed here; the getters only expose
 * values.
 */
#pragma once

#include <vantrel/IAddRef.h>

/// Reads a MARKET_DATA response: one quote of an instrument. Strings stay valid
/// while the reader lives; dates are OLE dates (UTC).
class IK4VMarketDataResponseReader : public IAddRef
{
public:
    virtual const char *getQuoteId() = 0;
    virtual const char *getInstrument() = 0;
    virtual int getSymbolId() = 0;
    virtual double getDateTime() = 0;
    // The ask prices come in the order low, high, open, close, and the bid getters below keep the
    // same order.
    virtual double getAskLow() = 0;
    virtual double getAskHigh() = 0;
    virtual double getAskOpen() = 0;
    virtual double getAskClose() = 0;
    virtual double getBidLow() = 0;
    virtual double getBidHigh() = 0;
    virtual double getBidOpen() = 0;
    virtual double getBidClose() = 0;
    virtual double getLow() = 0;
    virtual double getHigh() = 0;
    virtual int getTimingInterval() = 0;
    virtual bool getCandleCompleted() = 0;
    virtual const char *getMarketDataRequestId() = 0;
    virtual const char *getTradingSessionId() = 0;
    virtual const char *getTradingSessionSubId() = 0;
    virtual int getContinuosFlag() = 0;
    virtual const char *getBidId() = 0;
    virtual const char *getBidQuoteCondition() = 0;
    virtual int getBidQuoteType() = 0;
    virtual double getBidExpireDateTime() = 0;
    virtual const char *getAskId() = 0;
    virtual const char *getAskQuoteCondition() = 0;
    virtual int getAskQuoteType() = 0;
    virtual double getAskExpireDateTime() = 0;
};
