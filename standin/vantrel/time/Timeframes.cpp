/*
 * Builds the server's timeframe objects. A fixed table of ten ids, each with a unit, size and
 * query depth, fills the collection. createTimeframe makes a timeframe for any id that
 * marketdata::parseTimeframe accepts, taking its depth from that table. The collection holds one
 * reference to each timeframe and hands out a further reference on every successful get.
 * timeframeId builds an id from a unit and size and keeps it only when parseTimeframe accepts it.
 */
#include "Timeframes.h"

#include <cstring>
#include <string>
#include <vector>

#include "../market/MarketData.h"
#include "../server/RefCounted.h"

namespace standin {

namespace {

// An immutable value; all four fields are fixed at construction.
class Timeframe : public RefCounted<IK4VTimeframe>
{
public:
    Timeframe(const char *id, K4VTimeframeUnit unit, int size, int queryDepth)
        : RefCounted("timeframe"), mId(id), mUnit(unit), mSize(size), mQueryDepth(queryDepth)
    {
    }
    const char *getId() override { return mId.c_str(); }
    K4VTimeframeUnit getUnit() override { return mUnit; }
    int getQueryDepth() override { return mQueryDepth; }
    int getSize() override { return mSize; }

private:
    const std::string mId;
    const K4VTimeframeUnit mUnit;
    const int mSize;
    const int mQueryDepth;
};

// The timeframes of the server's collection. Query depth: how many periods of
// the timeframe one price-history query may span.
struct Row
{
    const char *id;
    K4VTimeframeUnit unit;
    int size;
    int depth;
};
// Within each unit the rows rise in size; createTimeframe relies on this order to end on the
// largest row at or below the requested size.
const Row kRows[] = {
    {"t1", K4VTimeframeUnit::Tick, 1, 300},   {"m1", K4VTimeframeUnit::Min, 1, 1440},
    {"m5", K4VTimeframeUnit::Min, 5, 1440},   {"m15", K4VTimeframeUnit::Min, 15, 960},
    {"m30", K4VTimeframeUnit::Min, 30, 960},  {"H1", K4VTimeframeUnit::Hour, 1, 720},
    {"H4", K4VTimeframeUnit::Hour, 4, 540},   {"D1", K4VTimeframeUnit::Day, 1, 365},
    {"W1", K4VTimeframeUnit::Week, 1, 260},   {"M1", K4VTimeframeUnit::Month, 1, 120},
};

class TimeframeCollection : public RefCounted<IK4VTimeframeCollection>
{
public:
    TimeframeCollection() : RefCounted("timeframe_collection")
    {
        for (const Row &row : kRows)
            mItems.push_back(new Timeframe(row.id, row.unit, row.size, row.depth));
    }

    ~TimeframeCollection() override
    {
        // Gives back the reference each item got from new in the constructor.
        for (auto *item : mItems)
            item->release();
    }

    int size() override { return static_cast<int>(mItems.size()); }

    IK4VTimeframe *get(int index) override
    {
        // An index out of range, or a fault hit, gives null and takes no reference.
        if (index < 0 || index >= size() || faults::hit("IK4VTimeframeCollection::get"))
            return nullptr;
        return hand(mItems[index]);
    }

    IK4VTimeframe *get(const char *id) override
    {
        if (!id || faults::hit("IK4VTimeframeCollection::get"))
            return nullptr;
        // Ids are compared exactly, with case: "m1" matches the minute row, "M1" the month row.
        for (auto *item : mItems)
            if (std::strcmp(item->getId(), id) == 0)
                return hand(item);
        return nullptr;
    }

private:
    static IK4VTimeframe *hand(Timeframe *item)
    {
        // The caller owns this added reference and must release it.
        item->addRef();
        return item;
    }

    std::vector<Timeframe *> mItems;
};

} // namespace

IK4VTimeframeCollection *createTimeframeCollection()
{
    return new TimeframeCollection();
}

IK4VTimeframe *createTimeframe(const char *id)
{
    marketdata::Timeframe parsed;
    if (!id || !marketdata::parseTimeframe(id, parsed))
        return nullptr;
    K4VTimeframeUnit unit = K4VTimeframeUnit::Tick;
    switch (parsed.unit)
    {
    case marketdata::Unit::Tick: unit = K4VTimeframeUnit::Tick; break;
    case marketdata::Unit::Minute: unit = K4VTimeframeUnit::Min; break;
    case marketdata::Unit::Hour: unit = K4VTimeframeUnit::Hour; break;
    case marketdata::Unit::Day: unit = K4VTimeframeUnit::Day; break;
    case marketdata::Unit::Week: unit = K4VTimeframeUnit::Week; break;
    case marketdata::Unit::Month: unit = K4VTimeframeUnit::Month; break;
    }
    // The depth of the collection's timeframe of that id, or of the largest one of
    // the same unit below it (H2 and H3 as H1, H6 and H8 as H4).
    int depth = 0;
    // For "H8", the rows H1 (1 <= 8) and H4 (4 <= 8) both match; the later one wins, giving a
    // depth of 540. The depth stays 0 when no row of the unit is small enough.
    for (const Row &row : kRows)
        if (row.unit == unit && row.size <= parsed.size)
            depth = row.depth;
    // The id is copied into the timeframe, so the caller's string need not outlive it.
    return new Timeframe(id, unit, parsed.size, depth);
}

std::string timeframeId(K4VTimeframeUnit unit, int size)
{
    const char *prefix = nullptr;
    switch (unit)
    {
    case K4VTimeframeUnit::Tick: prefix = "t"; break;
    case K4VTimeframeUnit::Min: prefix = "m"; break;
    case K4VTimeframeUnit::Hour: prefix = "H"; break;
    case K4VTimeframeUnit::Day: prefix = "D"; break;
    case K4VTimeframeUnit::Week: prefix = "W"; break;
    case K4VTimeframeUnit::Month: prefix = "M"; break;
    // A unit outside the six has no prefix, and gives an empty id.
    default: return std::string();
    }
    marketdata::Timeframe parsed;
    const std::string id = prefix + std::to_string(size);
    // The built id is only returned when parseTimeframe accepts it, so sizes it rejects give an
    // empty id too.
    return marketdata::parseTimeframe(id, parsed) ? id : std::string();
}

} // namespace standin
