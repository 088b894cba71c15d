#include "K4V/K4VRow.h"

#include <Python.h>
#include <boost/python.hpp>

#include <cstdint>

#include "K4V/BindingUtils.h"
#include "K4V/ColumnNames/ColumnNames.h"
#include "K4V/Readers/ReaderIndex.h"
#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

/// The number of cells of a row, from its column collection (0 for none).
int columnCount(IK4VTableColumnCollection *columns)
{
    return columns ? columns->size() : 0;
}

} // namespace

boost::python::object K4VRow_convertCell(IK4VRow *row, IK4VTableColumn *column, int index)
{
    using boost::python::object;
    typedef IK4VTableColumn::K4VTableColumnType Type;

    const Type type = column->getType();
    switch (type)
    {
    case Type::Integer:
    case Type::Double:
    case Type::String:
    case Type::Date:
    case Type::Boolean: break;
    default: return object(); // not a type the module knows: the cell is not read
    }

    const void *cell = row->getCell(index);
    if (!cell)
        return object(); // an absent text; no value at all for the other types
    switch (type)
    {
    case Type::Integer: return object(*static_cast<const std::int32_t *>(cell));
    case Type::Double: return object(*static_cast<const double *>(cell));
    case Type::String:
        return optionalText(static_cast<const char *>(cell));
    case Type::Date: return oleToPythonDateTime(*static_cast<const double *>(cell));
    case Type::Boolean: return object(*static_cast<const bool *>(cell));
    }
    return object();
}

boost::python::object K4VRow_getCell(IK4VRow *row, int index)
{
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    if (index < 0 || index >= columnCount(columns.get()))
        raiseIndexOutOfBounds();
    AutoRelease<IK4VTableColumn> column(columns->get(index));
    if (!column)
        return boost::python::object();
    return K4VRow_convertCell(row, column.get(), index);
}

bool K4VRow_isCellChanged(IK4VRow *row, int index)
{
    {
        AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
        if (index < 0 || index >= columnCount(columns.get()))
            raiseIndexOutOfBounds();
    }
    return row->isCellChanged(index);
}

boost::python::object K4VRow_getCellByName(IK4VRow *row, const std::string &name)
{
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    const int count = columnCount(columns.get());
    // The library id that `name` stands for in the row's table, looked up once,
    // when the first column does not match `name` itself.
    std::string libraryId;
    bool converted = false;
    for (int i = 0; i < count; ++i)
    {
        AutoRelease<IK4VTableColumn> column(columns->get(i));
        if (!column)
            continue;
        const char *id = column->getId();
        if (!id)
            continue;
        bool match = name == id;
        if (!match)
        {
            if (!converted)
            {
                libraryId = convertToCamelCaseColumnName(row->getTableType(), name);
                converted = true;
            }
            // "" is the lookup's miss: it names no column.
            match = !libraryId.empty() && libraryId == id;
        }
        if (match)
            return K4VRow_convertCell(row, column.get(), i);
    }
    raiseError(PyExc_AttributeError, Strings::getErrorAttributeNotFound(name.c_str()));
}

boost::python::object K4VRow_getCellIndex(boost::python::object self, boost::python::object key)
{
    IK4VRow &row = boost::python::extract<IK4VRow &>(self);
    PyObject *k = key.ptr();
    if (PyLong_Check(k))
    {
        int index = 0;
        if (!intIndex(k, index))
            raiseIndexOutOfBounds();
        return K4VRow_getCell(&row, index);
    }
    if (PyUnicode_Check(k))
    {
        const std::string name = boost::python::extract<std::string>(key);
        return K4VRow_getCellByName(&row, name);
    }
    raiseError(PyExc_ValueError, Strings::getErrorNotValidTypeSI());
}

boost::shared_ptr<K4VTableColumnCollection> K4VRow_columns(IK4VRow *row)
{
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    // The wrapper takes its own reference; the guard gives back the one handed over.
    return makePythonPointer(new K4VTableColumnCollection(columns.get()),
                             &DefaultCustomDeleter<K4VTableColumnCollection>);
}

void initK4VRow()
{
    using namespace boost::python;

    register_ptr_to_python<boost::shared_ptr<IK4VRow>>();

    class_<IK4VRow, boost::noncopyable>(
        "K4VRow", "The class provides access to abstract row information.", no_init)
        .def("get_cell", &K4VRow_getCell, "Gets value of a table cell.")
        .def("is_cell_changed", &K4VRow_isCellChanged,
             "Gets a flag indicating whether the value of the cell is changed.")
        .add_property("columns", &K4VRow_columns, "Gets the columns of the table.")
        .add_property("table_type", &IK4VRow::getTableType, "Gets the type of the table.")
        .def("__getattr__", &K4VRow_getattr<IK4VRow>)
        .def("__getitem__", &K4VRow_getCellIndex);
}

} // namespace python
} // namespace tavrix2
