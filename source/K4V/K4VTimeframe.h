#pragma once

// Timeframes and collections of them, from the library or from the module's own
// per-instrument collection.

#include <boost/python/object.hpp>

#include <vantrel/IK4VTimeframe.h>

#include "Utils/K4VObjectIteratorContainer.h"

namespace tavrix2 {
namespace python {

typedef K4VObjectIteratorContainer<IK4VTimeframeCollection, defaultGetter<IK4VTimeframeCollection>,
                                   defaultSize<IK4VTimeframeCollection>>
    K4VTimeframeContainer;

/// A timeframe collection as Python sees it: the container (one reference of its
/// own on the collection) and the two lookups of the collection.
class K4VTimeframeCollectionHelper : public K4VTimeframeContainer
{
public:
    /// Takes a reference of its own; the caller keeps and releases its own.
    explicit K4VTimeframeCollectionHelper(IK4VTimeframeCollection *collection);

    /// The timeframe with this identifier (one reference for the caller), or null.
    IK4VTimeframe *getName(const char *id) const;
    /// The collection's timeframe at `index`, passed on unchecked (one reference
    /// for the caller), or null.
    IK4VTimeframe *getIndex(int index) const;
};

} // namespace python
} // namespace tavrix2
