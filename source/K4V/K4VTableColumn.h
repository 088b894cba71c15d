#pragma once

// Table columns and column collections as Python sees them.

#include <vantrel/IK4VTableColumn.h>

#include "Utils/K4VObjectIteratorContainer.h"

namespace tavrix2 {
namespace python {

typedef K4VObjectIteratorContainer<IK4VTableColumnCollection,
                                   defaultGetter<IK4VTableColumnCollection>,
                                   defaultSize<IK4VTableColumnCollection>>
    K4VTableColumnCollectionContainer;

/// The Python column collection (K4VTableColumnCollection): holds one reference of
/// its own on the library's collection, which may be null (then it answers as an
/// empty collection). Handed to Python in a shared pointer that deletes it.
class K4VTableColumnCollection : public K4VTableColumnCollectionContainer
{
public:
    explicit K4VTableColumnCollection(IK4VTableColumnCollection *collection);

    /// The column of the library id `id` ("OfferID") or of its Python name
    /// ("offer_id"), one reference for the caller; null when neither finds one,
    /// for a null id and for a null collection.
    IK4VTableColumn *find(const char *id);
    /// The key column, one reference for the caller; null when there is none.
    IK4VTableColumn *getKeyColumn();
};

/// Registers K4VTableColumnType, K4VTableColumn, _K4VTableColumnCollection and
/// K4VTableColumnCollection in the current scope.
void initK4VTableColumn();

} // namespace python
} // namespace tavrix2
