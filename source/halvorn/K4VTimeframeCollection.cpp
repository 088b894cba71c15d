/*
 * Keeps each timeframe once per identifier, holding one reference shared by the ordered vector and
 * the map; both get methods hand the caller a new reference, or null when nothing matches.
 */
#include "halvorn/K4VTimeframeCollection.h"

#include <algorithm>

K4VTimeframeCollection::~K4VTimeframeCollection()
{
    for (IK4VTimeframe *timeframe : mTimeframes)
        timeframe->release();
}

void K4VTimeframeCollection::add(IK4VTimeframe *timeframe)
{
    if (!timeframe)
        return;
    const char *id = timeframe->getId();
    // A null identifier is filed under the empty key.
    const std::string key = id ? id : "";
    timeframe->addRef(); // first: `timeframe` may be the one it replaces
    auto found = mById.find(key);
    if (found != mById.end())
    {
        IK4VTimeframe *previous = found->second;
        // The map and the vector hold the same pointers, so a replaced timeframe is always found
        // in the vector.
        mTimeframes.erase(std::find(mTimeframes.begin(), mTimeframes.end(), previous));
        previous->release();
    }
    mById[key] = timeframe;
    mTimeframes.push_back(timeframe);
}

int K4VTimeframeCollection::size()
{
    return static_cast<int>(mTimeframes.size());
}

IK4VTimeframe *K4VTimeframeCollection::get(int index)
{
    // Out of range, negative included, gives null rather than failing.
    if (index < 0 || index >= size())
        return nullptr;
    IK4VTimeframe *timeframe = mTimeframes[static_cast<std::size_t>(index)];
    timeframe->addRef();
    return timeframe;
}

IK4VTimeframe *K4VTimeframeCollection::get(const char *id)
{
    if (!id)
        return nullptr;
    auto found = mById.find(id);
    if (found == mById.end())
        return nullptr;
    found->second->addRef();
    return found->second;
}
