#pragma once

#include <vantrel/IAddRef.h>

/// Reads a LEVEL2_MARKET_DATA response: depth-of-market quotes, each of one
/// instrument with a list of prices. Indices outside their ranges read false,
/// 0 or null.
class IK4VLevel2MarketDataUpdatesReader : public IAddRef
{
public:
    virtual int getPriceQuotesCount() = 0;
    /// OLE date (UTC).
    virtual double getDateTime(int quote) = 0;
    virtual int getSymbolId(int quote) = 0;
    virtual int getVolume(int quote) = 0;
    virtual int getPricesCount(int quote) = 0;
    virtual bool isBid(int quote, int price) = 0;
    virtual bool isAsk(int quote, int price) = 0;
    virtual bool isLow(int quote, int price) = 0;
    virtual bool isHigh(int quote, int price) = 0;
    virtual double getRate(int quote, int price) = 0;
    virtual double getAmount(int quote, int price) = 0;
    /// Valid while the reader lives; may be null.
    virtual const char *getCondition(int quote, int price) = 0;
    virtual const char *getOriginator(int quote, int price) = 0;
};
