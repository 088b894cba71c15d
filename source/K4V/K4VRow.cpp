#include "K4V/K4VRow.h"

#include <Python.h>
#include <boost/python.hpp>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VSummaryRow.h>
#include <vantrel/IK4VTradeRow.h>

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

/// Where a column name was found last, per column collection: the collection
/// object that the row hands out (the library keeps one per row layout) with the
/// table type the row reports and the number of its columns. A hint is only a
/// hint: it is taken after the column at its position has been seen to be the
/// very column object, carrying the id, that the walk matched there; any
/// mismatch walks the columns, so a lookup answers what the walk answers, also
/// in a collection that repeats a column id (the walk takes the first). Used
/// under the interpreter lock.
class ColumnHints
{
public:
    struct Hint
    {
        const void *collection;
        K4VTable table;
        int count;
        int position;
        const void *column; ///< the column object the walk matched at `position`
        std::string id;     ///< its library id
    };

    /// The hint for `name` in this collection, or null. The pointer is valid
    /// until the next call of remember().
    const Hint *find(const std::string &name, const void *collection, K4VTable table, int count) const
    {
        const auto found = mHints.find(name);
        if (found == mHints.end())
            return nullptr;
        for (const Hint &hint : found->second)
            if (hint.collection == collection && hint.table == table && hint.count == count)
                return &hint;
        return nullptr;
    }

    void remember(const std::string &name, const void *collection, K4VTable table, int count, int position,
                  const void *column, const char *id)
    {
        if (mHints.size() >= kNames && mHints.find(name) == mHints.end())
            mHints.clear();
        std::vector<Hint> &hints = mHints[name];
        for (Hint &hint : hints)
            if (hint.collection == collection && hint.table == table && hint.count == count)
            {
                hint.position = position;
                hint.column = column;
                hint.id = id;
                return;
            }
        if (hints.size() >= kCollectionsPerName)
            hints.erase(hints.begin());
        hints.push_back(Hint{collection, table, count, position, column, id});
    }

private:
    // Bounds against names without end (columns of rows a program makes up).
    static constexpr size_t kNames = 4096;
    static constexpr size_t kCollectionsPerName = 8;
    std::unordered_map<std::string, std::vector<Hint>> mHints;
};

ColumnHints &columnHints()
{
    static ColumnHints *const hints = new ColumnHints(); // lives as long as the process
    return *hints;
}

/// Whether the library finds a column whose id is `id` in `columns`.
bool hasColumn(IK4VTableColumnCollection *columns, const std::string &id)
{
    AutoRelease<IK4VTableColumn> column(columns->find(id.c_str()));
    return column.get() != nullptr;
}

/// The cell at `index` (a valid cell index) converted by the column's type, as a
/// new reference; null with the Python error set when the text does not decode.
PyObject *convertCell(IK4VRow *row, IK4VTableColumn *column, int index)
{
    typedef IK4VTableColumn::K4VTableColumnType Type;

    const Type type = column->getType();
    switch (type)
    {
    case Type::Integer:
    case Type::Double:
    case Type::String:
    case Type::Date:
    case Type::Boolean: break;
    default: Py_RETURN_NONE; // not a type the module knows: the cell is not read
    }

    const void *cell = row->getCell(index);
    if (!cell)
        Py_RETURN_NONE; // an absent text; no value at all for the other types
    switch (type)
    {
    case Type::Integer: return PyLong_FromLong(*static_cast<const std::int32_t *>(cell));
    case Type::Double: return PyFloat_FromDouble(*static_cast<const double *>(cell));
    case Type::String: return libraryText(static_cast<const char *>(cell));
    case Type::Date: return boost::python::incref(oleToPythonDateTime(*static_cast<const double *>(cell)).ptr());
    case Type::Boolean: return PyBool_FromLong(*static_cast<const bool *>(cell));
    }
    Py_RETURN_NONE;
}

/// The cell at `index` as a new reference; null with IndexError "Index out of
/// bounds" set outside the row.
PyObject *cellAt(IK4VRow *row, int index)
{
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    if (index < 0 || index >= columnCount(columns.get()))
    {
        PyErr_SetString(PyExc_IndexError, Strings::getErrorIndexOutOfBounds().c_str());
        return nullptr;
    }
    AutoRelease<IK4VTableColumn> column(columns->get(index));
    if (!column)
        Py_RETURN_NONE;
    return convertCell(row, column.get(), index);
}

/// The cell of the first column whose id is `name` or the library id that `name`
/// stands for in the row's table, as a new reference; null with AttributeError
/// set when no column matches.
PyObject *cellByName(IK4VRow *row, const std::string &name)
{
    AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
    const int count = columnCount(columns.get());
    if (count > 0)
    {
        const K4VTable table = row->getTableType();
        if (const ColumnHints::Hint *hint = columnHints().find(name, columns.get(), table, count))
        {
            const int position = hint->position;
            AutoRelease<IK4VTableColumn> column(columns->get(position));
            const char *id = column ? column->getId() : nullptr;
            if (id && column.get() == hint->column && hint->id == id)
                return convertCell(row, column.get(), position);
        }
        // The library id that `name` stands for in the row's table; "" is the
        // lookup's miss: it names no column.
        const std::string libraryId = convertToCamelCaseColumnName(table, name);
        // When the library finds no column by either id, the walk below would
        // match none either: a missed name costs two searches, not a walk.
        const bool listed =
            hasColumn(columns.get(), name) || (!libraryId.empty() && hasColumn(columns.get(), libraryId));
        for (int i = 0; listed && i < count; ++i)
        {
            AutoRelease<IK4VTableColumn> column(columns->get(i));
            if (!column)
                continue;
            const char *id = column->getId();
            if (!id)
                continue;
            const bool match = name == id || (!libraryId.empty() && libraryId == id);
            if (match)
            {
                columnHints().remember(name, columns.get(), table, count, i, column.get(), id);
                return convertCell(row, column.get(), i);
            }
        }
    }
    PyErr_SetString(PyExc_AttributeError, Strings::getErrorAttributeNotFound(name.c_str()).c_str());
    return nullptr;
}

/// A new reference from the helpers above as an object; their error raised.
boost::python::object toObject(PyObject *value)
{
    if (!value)
        boost::python::throw_error_already_set();
    return boost::python::object(boost::python::handle<>(value));
}

/// The cell of the column that the str `name` names, as cellByName finds it. A
/// name that cannot be a column id (one that UTF-8 cannot carry, or with a NUL
/// in it) is a miss like any other: AttributeError naming the whole name.
PyObject *cellByNameObject(IK4VRow *row, PyObject *name)
{
    Py_ssize_t length = 0;
    const char *text = PyUnicode_AsUTF8AndSize(name, &length);
    if (text && std::strlen(text) == static_cast<size_t>(length))
        return cellByName(row, std::string(text, static_cast<size_t>(length)));
    if (!text)
    {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
            return nullptr;
        PyErr_Clear();
    }
    PyErr_Format(PyExc_AttributeError, "Attribute not found '%U'", name);
    return nullptr;
}

/// `self` taken as X, when it holds its row as X (exactly, or as a class
/// derived from X); null otherwise.
template <class X>
IK4VRow *rowAs(PyObject *self)
{
    void *row = boost::python::converter::get_lvalue_from_python(
        self, boost::python::converter::registered<X>::converters);
    return row ? static_cast<X *>(row) : nullptr;
}

template <class X = void>
IK4VRow *rowOfClass(PyObject *, PyTypeObject *)
{
    return nullptr;
}

template <class X, class Next, class... Rest>
IK4VRow *rowOfClass(PyObject *self, PyTypeObject *type)
{
    if (type == boost::python::converter::registered<X>::converters.m_class_object)
        return rowAs<X>(self);
    return rowOfClass<Next, Rest...>(self, type);
}

/// The row behind a row object, which is never null for the row classes. Each
/// row class holds its row as its own interface, so the row is taken as the
/// interface of the object's class, which Boost.Python finds without searching
/// the class hierarchy; any other object goes through that search.
IK4VRow *rowOf(PyObject *self)
{
    IK4VRow *row = rowOfClass<IK4VOfferTableRow, IK4VOfferRow, IK4VAccountTableRow, IK4VAccountRow,
                              IK4VOrderTableRow, IK4VOrderRow, IK4VTradeTableRow, IK4VTradeRow,
                              IK4VClosedTradeTableRow, IK4VClosedTradeRow, IK4VMessageTableRow,
                              IK4VMessageRow, IK4VSummaryTableRow, IK4VSummaryRow, IK4VRow, void>(
        self, Py_TYPE(self));
    if (!row)
    {
        IK4VRow &any = boost::python::extract<IK4VRow &>(self); // raises TypeError for a stranger
        row = &any;
    }
    return row;
}

/// row[key] as a new reference; null with the Python error set.
PyObject *cellAtKey(IK4VRow *row, PyObject *key)
{
    if (PyLong_Check(key))
    {
        int index = 0;
        if (!intIndex(key, index))
        {
            PyErr_SetString(PyExc_IndexError, Strings::getErrorIndexOutOfBounds().c_str());
            return nullptr;
        }
        return cellAt(row, index);
    }
    if (PyUnicode_Check(key))
        return cellByNameObject(row, key);
    PyErr_SetString(PyExc_ValueError, Strings::getErrorNotValidTypeSI().c_str());
    return nullptr;
}

/// K4VRow.__getitem__, bound as a plain method of the class (METH_O), so that a
/// read by index or name costs little beyond the read itself. A C++ exception
/// (a date the library cannot convert) is translated as Boost.Python translates
/// the exceptions of the functions it binds.
PyObject *rowGetItem(PyObject *self, PyObject *key)
{
    return callSlot([self, key] { return cellAtKey(rowOf(self), key); });
}

/// The attribute hook (tp_getattro) of the row classes: what an attribute is
/// when the class also has __getattr__ (an ordinary attribute of the instance,
/// its class or their bases; else the cell of the column of that name), but
/// found without CPython raising an AttributeError for the ordinary lookup and
/// dropping it again before it calls __getattr__.
PyObject *rowGetAttro(PyObject *self, PyObject *name)
{
    PyObject *found = _PyObject_GenericGetAttrWithDict(self, name, nullptr, 1);
    if (found || PyErr_Occurred())
        return found;
    return callSlot([self, name] { return cellByNameObject(rowOf(self), name); });
}

/// Installs rowGetAttro on the class registered for the row interface X.
template <class X>
void hookAttributes()
{
    PyTypeObject *type = boost::python::converter::registered<X>::converters.m_class_object;
    if (!type)
        return;
    type->tp_getattro = &rowGetAttro;
    PyType_Modified(type);
}

} // namespace

PythonResult K4VRow_findAttribute(IK4VRow *row, PyObject *name)
{
    if (!PyUnicode_Check(name))
    {
        PyErr_Format(PyExc_TypeError, "attribute name must be string, not '%.200s'", Py_TYPE(name)->tp_name);
        return PythonResult{nullptr};
    }
    return PythonResult{cellByNameObject(row, name)};
}

void hookRowAttributes()
{
    hookAttributes<IK4VRow>();
    hookAttributes<IK4VOfferRow>();
    hookAttributes<IK4VOfferTableRow>();
    hookAttributes<IK4VAccountRow>();
    hookAttributes<IK4VAccountTableRow>();
    hookAttributes<IK4VOrderRow>();
    hookAttributes<IK4VOrderTableRow>();
    hookAttributes<IK4VTradeRow>();
    hookAttributes<IK4VTradeTableRow>();
    hookAttributes<IK4VClosedTradeRow>();
    hookAttributes<IK4VClosedTradeTableRow>();
    hookAttributes<IK4VMessageRow>();
    hookAttributes<IK4VMessageTableRow>();
    hookAttributes<IK4VSummaryRow>();
    hookAttributes<IK4VSummaryTableRow>();
}

boost::python::object K4VRow_convertCell(IK4VRow *row, IK4VTableColumn *column, int index)
{
    return toObject(convertCell(row, column, index));
}

boost::python::object K4VRow_getCell(IK4VRow *row, int index)
{
    return toObject(cellAt(row, index));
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
    return toObject(cellByName(row, name));
}

PythonResult K4VRow_findCell(IK4VRow *row, const std::string &name)
{
    return PythonResult{cellByName(row, name)};
}

PythonResult K4VRow_getCellIndex(boost::python::object self, boost::python::object key)
{
    return PythonResult{cellAtKey(rowOf(self.ptr()), key.ptr())};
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
    registerPythonResult();

    class_<IK4VRow, boost::noncopyable> rowClass(
        "K4VRow", "The class provides access to abstract row information.", no_init);
    rowClass.def("get_cell", &K4VRow_getCell, "Gets value of a table cell.")
        .def("is_cell_changed", &K4VRow_isCellChanged,
             "Gets a flag indicating whether the value of the cell is changed.")
        .add_property("columns", &K4VRow_columns, "Gets the columns of the table.")
        .add_property("table_type", &IK4VRow::getTableType, "Gets the type of the table.")
        .def("__getattr__", &K4VRow_getattr<IK4VRow>);

    static PyMethodDef getItem = {"__getitem__", &rowGetItem, METH_O, nullptr};
    rowClass.attr("__getitem__") =
        object(handle<>(PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(rowClass.ptr()), &getItem)));
}

} // namespace python
} // namespace tavrix2
