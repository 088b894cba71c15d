#pragma once

#include <vantrel/IAddRef.h>

/// Reads a MARKET_DATA_SNAPSHOT response: price bars (or ticks) of one
/// instrument, oldest first. Dates are OLE dates (UTC). An index outside 0 to
/// size() - 1 reads 0.
class IK4VMarketDataSnapshotResponseReader : public IAddRef
{
public:
    /// True for bars, false for ticks (whose open, high, low and close are the
    /// tick's price).
    virtual bool isBar() = 0;
    virtual int size() = 0;
    virtual double getDate(int index) = 0;
    /// The closing prices of a bar, the prices of a tick.
    virtual double getBid(int index) = 0;
    virtual double getAsk(int index) = 0;
    virtual double getBidOpen(int index) = 0;
    virtual double getBidHigh(int index) = 0;
    virtual double getBidLow(int index) = 0;
    virtual double getBidClose(int index) = 0;
    virtual double getAskOpen(int index) = 0;
    virtual double getAskHigh(int index) = 0;
    virtual double getAskLow(int index) = 0;
    virtual double getAskClose(int index) = 0;
    /// Tick volume of a bar; 0 for a tick.
    virtual int getVolume(int index) = 0;
    virtual int getLastBarVolume() = 0;
    /// Time of the last tick of the last bar.
    virtual double getLastBarTime() = 0;
};
