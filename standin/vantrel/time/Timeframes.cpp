#include "Timeframes.h"

#include <cstring>
#include <string>
#include <vector>

#include "../server/RefCounted.h"

namespace standin {

namespace {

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

class TimeframeCollection : public RefCounted<IK4VTimeframeCollection>
{
public:
    TimeframeCollection() : RefCounted("timeframe_collection")
    {
        // Query depth: how many periods of the timeframe one price-history
        // query may span.
        struct Row
        {
            const char *id;
            K4VTimeframeUnit unit;
            int size;
            int depth;
        };
        static const Row rows[] = {
            {"t1", K4VTimeframeUnit::Tick, 1, 300},   {"m1", K4VTimeframeUnit::Min, 1, 1440},
            {"m5", K4VTimeframeUnit::Min, 5, 1440},   {"m15", K4VTimeframeUnit::Min, 15, 960},
            {"m30", K4VTimeframeUnit::Min, 30, 960},  {"H1", K4VTimeframeUnit::Hour, 1, 720},
            {"H4", K4VTimeframeUnit::Hour, 4, 540},   {"D1", K4VTimeframeUnit::Day, 1, 365},
            {"W1", K4VTimeframeUnit::Week, 1, 260},   {"M1", K4VTimeframeUnit::Month, 1, 120},
        };
        for (const Row &row : rows)
            mItems.push_back(new Timeframe(row.id, row.unit, row.size, row.depth));
    }

    ~TimeframeCollection() override
    {
        for (auto *item : mItems)
            item->release();
    }

    int size() override { return static_cast<int>(mItems.size()); }

    IK4VTimeframe *get(int index) override
    {
        if (index < 0 || index >= size() || faults::hit("IK4VTimeframeCollection::get"))
            return nullptr;
        return hand(mItems[index]);
    }

    IK4VTimeframe *get(const char *id) override
    {
        if (!id || faults::hit("IK4VTimeframeCollection::get"))
            return nullptr;
        for (auto *item : mItems)
            if (std::strcmp(item->getId(), id) == 0)
                return hand(item);
        return nullptr;
    }

private:
    static IK4VTimeframe *hand(Timeframe *item)
    {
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

} // namespace standin
