#pragma once

// Rows of the trading tables as Python sees them (K4VRow and its typed
// subclasses): cells by index, by library column id or by Python name, converted
// by the column's type.

#include <Python.h>
#include <boost/python/object.hpp>
#include <boost/shared_ptr.hpp>
#include <vantrel/IK4VRow.h>
#include <vantrel/IK4VTableColumn.h>

#include <string>

#include "K4V/K4VTableColumn.h"
#include "Utils/PythonResult.h"

namespace tavrix2 {
namespace python {

/// The cell at `index` of `row`, whose column is `column`, as a Python value: int,
/// float, str (None for an absent text), a naive datetime (whole seconds), bool;
/// None for a type outside those five. `index` must be a valid cell index.
/// A date the library cannot convert raises ValueError "Can't convert time".
boost::python::object K4VRow_convertCell(IK4VRow *row, IK4VTableColumn *column, int index);

/// The cell at column `index`; IndexError "Index out of bounds" outside the row.
boost::python::object K4VRow_getCell(IK4VRow *row, int index);

/// Whether the cell at column `index` changed; IndexError "Index out of bounds"
/// outside the row (the library is not asked then).
bool K4VRow_isCellChanged(IK4VRow *row, int index);

/// The cell of the column whose library id is `name` or whose Python name in the
/// row's table is `name`; AttributeError "Attribute not found '<name>'" when no
/// column matches.
boost::python::object K4VRow_getCellByName(IK4VRow *row, const std::string &name);

/// The cell of `name` as K4VRow_getCellByName finds it; a name that matches no
/// column leaves as AttributeError without a C++ exception.
PythonResult K4VRow_findCell(IK4VRow *row, const std::string &name);

/// The cell of the column that the str `name` names; a name that matches no
/// column, or cannot be a column id (not UTF-8, a NUL in it), leaves as
/// AttributeError "Attribute not found '<name>'" with the whole name; a name that
/// is not a str as TypeError. No C++ exception for either.
PythonResult K4VRow_findAttribute(IK4VRow *row, PyObject *name);

/// __getattr__ of the row classes; `self` is taken as the row interface I.
template <class I>
PythonResult K4VRow_getattr(I &self, PyObject *name)
{
    return K4VRow_findAttribute(&self, name);
}

/// Gives the fifteen row classes an attribute hook that answers a column name
/// without an AttributeError raised and dropped first, as their __getattr__
/// would answer it (which stays, and is what Python subclasses use). Called
/// once every row class is registered.
void hookRowAttributes();

/// __getitem__: an int reads by index, a str by name; anything else raises
/// ValueError "Strings and integer only support as value". Expected errors leave
/// without a C++ exception.
PythonResult K4VRow_getCellIndex(boost::python::object self, boost::python::object key);

/// A new column collection over the row's columns.
boost::shared_ptr<K4VTableColumnCollection> K4VRow_columns(IK4VRow *row);

/// Registers K4VRow in the current scope.
void initK4VRow();

} // namespace python
} // namespace tavrix2
