#pragma once

// The rows of one trading table as Python reads them (K4VGenericTableResponseReader),
// and the choice of the Python row class for a library row (makeTypedRowObject),
// which every place that hands a row to Python goes through.

#include <boost/python/object.hpp>
#include <vantrel/IK4VGenericTableResponseReader.h>
#include <vantrel/IK4VRow.h>

#include "K4V/K4VTableColumn.h"
#include "Utils/K4VObjectIteratorContainer.h"

namespace tavrix2 {
namespace python {

/// The Python object of the most specific row class for `row`, by the table type
/// the row reports: the table's table-row class when the row is one, else its
/// row class, else None; K4VRow for a type outside OFFERS..SUMMARY. Takes over
/// the one reference the caller holds on the non-null `row`: it ends in the
/// Python object or is released. Needs the interpreter lock.
boost::python::object makeTypedRowObject(IK4VRow *row);

/// Element getter of the reader: the typed row, or no element for a null reader,
/// an index not below the row count or a null row. A table holds no null rows:
/// a null is a row that went after the count was read (a live table changes on
/// the session's thread), which ends an iteration rather than coming out as None.
Element K4VGenericTableResponseReaderGetter(IK4VGenericTableResponseReader *reader, unsigned long index);

typedef K4VObjectIteratorContainer<IK4VGenericTableResponseReader, K4VGenericTableResponseReaderGetter,
                                   defaultSize<IK4VGenericTableResponseReader>>
    K4VGenericTableResponseReaderContainer;

/// Holds one reference of its own on the library reader (taken here, given back
/// when destroyed). Handed to Python in a shared pointer that deletes it.
class K4VGenericTableResponseReader : public K4VGenericTableResponseReaderContainer
{
public:
    explicit K4VGenericTableResponseReader(IK4VGenericTableResponseReader *reader);

    /// A new column collection over the reader's columns; null when the library
    /// has none.
    K4VTableColumnCollection *columns();
    bool isCellValid(int row, int column);
    K4VTable getType();
};

/// The shared-pointer converters of the reader and of its container base.
void registerK4VGenericTableResponseReaderPointer();
void registerK4VGenericTableResponseReaderContainerPointer();
/// Registers _K4VGenericTableResponseReader and K4VGenericTableResponseReader.
void initK4VGenericTableResponseReader();

} // namespace python
} // namespace tavrix2
