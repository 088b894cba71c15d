/*
 * Exposes the library's table columns and column collections to Python through Boost.Python. A
 * column shows its id converted to a snake-case name, its type, and whether it is the key. The
 * collection wrapper looks a column up first by the id as given, then by that id converted to
 * camel case, so Python callers may pass either spelling. Columns returned by find and key_column
 * are wrapped with makePythonPointer and DefaultCustomDeleter. initK4VTableColumn registers the
 * pointer conversions and classes these wrappers rely on.
 */
#include "K4V/K4VTableColumn.h"

#include <boost/python.hpp>

#include <string>

#include "K4V/ColumnNames/ColumnNames.h"
#include "Utils/PythonPointer.h"

namespace tavrix2 {
namespace python {

K4VTableColumnCollection::K4VTableColumnCollection(IK4VTableColumnCollection *collection)
    : K4VTableColumnCollectionContainer(collection)
{
}

IK4VTableColumn *K4VTableColumnCollection::find(const char *id)
{
    // A null id, or a wrapper built on a null collection, answers null without asking the library.
    if (!id || !mCollection)
        return nullptr;
    // The id as the library spells it is tried first, and the name is converted only on a miss, so
    // an id already in library form never goes through the conversion.
    if (IK4VTableColumn *column = mCollection->find(id))
        return column;
    // Not a library id: perhaps a Python name.
    const std::string libraryId = convertToCamelCaseColumnName(K4VTable::Unknown, id);
    // K4VTable::Unknown is passed because the collection does not know its table; for example
    // "offer_id" is searched a second time as "OfferID".
    return mCollection->find(libraryId.c_str());
}

IK4VTableColumn *K4VTableColumnCollection::getKeyColumn()
{
    // A wrapper built on a null collection has no key column.
    if (!mCollection)
        return nullptr;
    return mCollection->getKeyColumn();
}

namespace {

/// The Python name of the column's library id ("" when no table lists it).
std::string tableColumn_getID(IK4VTableColumn *column)
{
    const char *id = column->getId();
    // A column without an id is converted as "" instead of passing null into the name conversion.
    return convertToSnakeCaseColumnName(K4VTable::Unknown, id ? id : "");
}

boost::shared_ptr<IK4VTableColumn> tableColumnCollection_find(K4VTableColumnCollection *collection,
                                                              const char *id)
{
    // The raw pointer from find, null included, becomes a shared pointer for Python, and its
    // deleter runs when Python drops the last handle.
    return makePythonPointer(collection->find(id), &DefaultCustomDeleter<IK4VTableColumn>);
}

boost::shared_ptr<IK4VTableColumn> tableColumnCollection_getKeyColumn(
    K4VTableColumnCollection *collection)
{
    return makePythonPointer(collection->getKeyColumn(), &DefaultCustomDeleter<IK4VTableColumn>);
}

} // namespace

void initK4VTableColumn()
{
    using namespace boost::python;
    typedef IK4VTableColumn::K4VTableColumnType ColumnType;

    // These three shared-pointer registrations let the free functions below hand columns and
    // collections to Python by shared pointer.
    register_ptr_to_python<boost::shared_ptr<IK4VTableColumn>>();
    register_ptr_to_python<boost::shared_ptr<K4VTableColumnCollectionContainer>>();
    register_ptr_to_python<boost::shared_ptr<K4VTableColumnCollection>>();

    // Python sees the column types under upper-case names, each mapped one-to-one to a value of
    // the library's enum.
    enum_<ColumnType>(
        "K4VTableColumnType",
        "The enum specifies a set of values representing the data type of a table column.")
        .value("INTEGER", ColumnType::Integer)
        .value("DOUBLE", ColumnType::Double)
        .value("STRING", ColumnType::String)
        .value("DATE", ColumnType::Date)
        .value("BOOLEAN", ColumnType::Boolean);

    // no_init: columns come only from a collection and are never built in Python; id goes through
    // tableColumn_getID, so Python sees the snake-case form.
    class_<IK4VTableColumn, boost::noncopyable>(
        "K4VTableColumn", "The class provides access to a trading table column.", no_init)
        .add_property("id", &tableColumn_getID, "Gets the unique identifier of a column.")
        .add_property("type", &IK4VTableColumn::getType, "Gets the data type of a column.")
        .add_property("is_key", &IK4VTableColumn::isKey,
                      "Defines whether the column is the key column of the table.");

    // The container base is registered under an underscore name so that the bases<> link of the
    // collection class below resolves; it gets no methods of its own here.
    class_<K4VTableColumnCollectionContainer, boost::noncopyable>("_K4VTableColumnCollection",
                                                                 no_init);

    // size and __len__ both answer the container's count, and get and __getitem__ share the index
    // lookup; find and key_column go through the wrappers above so their results reach Python as
    // shared pointers.
    class_<K4VTableColumnCollection, bases<K4VTableColumnCollectionContainer>, boost::noncopyable>(
        "K4VTableColumnCollection", "The class provides access to the list of table columns.",
        no_init)
        .add_property("size", &K4VTableColumnCollection::size,
                      "Gets the number of columns in a table.")
        .def("__len__", &K4VTableColumnCollection::size, "Reserved for future use.")
        .def("get", &K4VTableColumnCollection::get, "Gets a column by its index.")
        .def("find", &tableColumnCollection_find, "Gets a column by its unique identifier.")
        .add_property("key_column", &tableColumnCollection_getKeyColumn,
                      "Gets the key column of the table.")
        .def("__getitem__", &K4VTableColumnCollection::get)
        .def("__iter__",
             &K4VTableColumnCollection::iter);
}

} // namespace python
} // namespace tavrix2
