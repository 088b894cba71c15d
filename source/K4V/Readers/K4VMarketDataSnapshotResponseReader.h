#pragma once

// K4VMarketDataSnapshotResponseReader: bars (or ticks) of a market-data
// snapshot, read by index or item by item. Also what the price-history download
// hands out.

#include <vantrel/IK4VMarketDataSnapshotResponseReader.h>

#include "Utils/AutoRelease.h"
#include "Utils/K4VObjectIteratorContainer.h"

namespace tavrix2 {
namespace python {

Element K4VMarketDataSnapshotResponseReaderGetter(IK4VMarketDataSnapshotResponseReader *reader, unsigned long index);
unsigned long K4VMarketDataSnapshotResponseReaderSize(IK4VMarketDataSnapshotResponseReader *reader);

typedef K4VObjectIteratorContainer<IK4VMarketDataSnapshotResponseReader, K4VMarketDataSnapshotResponseReaderGetter,
                                   K4VMarketDataSnapshotResponseReaderSize>
    K4VMarketDataSnapshotResponseReaderContainer;

/// Holds its own reference on a non-null library reader; the caller keeps its own.
class K4VMarketDataSnapshotResponseReaderHelper : public K4VMarketDataSnapshotResponseReaderContainer
{
public:
    explicit K4VMarketDataSnapshotResponseReaderHelper(IK4VMarketDataSnapshotResponseReader *reader);
    virtual ~K4VMarketDataSnapshotResponseReaderHelper();

    virtual bool isBar();
    virtual int size();
    virtual double getDate(int index);
    virtual double getBid(int index);
    virtual double getAsk(int index);
    virtual double getBidOpen(int index);
    virtual double getBidHigh(int index);
    virtual double getBidLow(int index);
    virtual double getBidClose(int index);
    virtual double getAskOpen(int index);
    virtual double getAskHigh(int index);
    virtual double getAskLow(int index);
    virtual double getAskClose(int index);
    virtual int getVolume(int index);
    virtual int getLastBarVolume();
    virtual double getLastBarTime();
};

/// One element of an iteration: reads the library at its index when asked.
class K4VMarketDataSnapshotResponseReaderItem
{
public:
    K4VMarketDataSnapshotResponseReaderItem(IK4VMarketDataSnapshotResponseReader *reader, int index);
    K4VMarketDataSnapshotResponseReaderItem(const K4VMarketDataSnapshotResponseReaderItem &) = delete;
    K4VMarketDataSnapshotResponseReaderItem &operator=(const K4VMarketDataSnapshotResponseReaderItem &) = delete;
    virtual ~K4VMarketDataSnapshotResponseReaderItem() {}

    double getDate();
    double getBid();
    double getAsk();
    double getBidOpen();
    double getBidHigh();
    double getBidLow();
    double getBidClose();
    double getAskOpen();
    double getAskHigh();
    double getAskLow();
    double getAskClose();
    int getVolume();

private:
    AutoRelease<IK4VMarketDataSnapshotResponseReader> mReader;
    int mIndex;
};

void initK4VMarketDataSnapshotResponseReader();

} // namespace python
} // namespace tavrix2
