/*
 * Implements the table searches offered to Python. Each search resolves the named columns of the
 * table, converts the Python values to the type of each column, and stores them in a
 * reference-counted criteria object. The result is a K4VTableIteratorContainer that holds the
 * table, the criteria and a step function; each step asks the library for the next matching row
 * from a cursor. Python iteration runs through PythonIterator, which first compares a start
 * iterator with the end iterator, probing the library with a copy of the cursor, and only then
 * steps and returns the row. Wrong types, bad values and mismatched list lengths raise ValueError,
 * OverflowError or IndexError before a result is built.
 */
#include "K4V/K4VTableSearch.h"

#include <boost/python.hpp>
#include <boost/variant.hpp>

#include <cmath>
#include <climits>
#include <string>
#include <vector>

#include <vantrel/IK4VTableColumn.h>

#include "K4V/ColumnNames/ColumnNames.h"
#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "Utils/AutoRelease.h"
#include "Utils/ErrUtils.h"
#include "Utils/PythonPointer.h"
#include "Utils/K4VObjectIteratorContainer.h"
#include "Utils/PythonResult.h"
#include "Utils/TAddRefImpl.h"
#include "Utils/Texts.h"
#include "Utils/TimeConvert.h"
#include "strings.h"

namespace bp = boost::python;

namespace {

/// A value searched for, held as the type of the column it is compared with (a
/// date as its OLE double).
typedef boost::variant<int, double, bool, std::string> SearchValue;

/// The address the library reads a search value at: of the int, double or bool,
/// or the string's characters. Valid while the value is neither changed nor
/// destroyed.
struct VisitorVariantGetVoid : boost::static_visitor<const void *>
{
    const void *operator()(const int &value) const { return &value; }
    const void *operator()(const double &value) const { return &value; }
    const void *operator()(const bool &value) const { return &value; }
    // For a string the characters are passed, not the std::string; the criteria object that owns
    // the value keeps the pointer valid.
    const void *operator()(const std::string &value) const { return value.c_str(); }
};

// The address points into the variant given, so callers pass values held by the criteria, never
// temporaries.
const void *addressOf(const SearchValue &value) { return boost::apply_visitor(VisitorVariantGetVoid(), value); }

// The criteria of the searches; never changed once the search call returned.

class NextGenericRowByColumnValue : public TThreadSafeAddRefImpl<IAddRef>
{
public:
    // The library id found for the column, not the name Python gave.
    std::string column;
    SearchValue value;
};

class NextGenericRowByMultiColumnValues : public TThreadSafeAddRefImpl<IAddRef>
{
public:
    // These are parallel lists: entry i of columns, operators and values forms one condition, and
    // the search fills all three to the same length.
    std::vector<std::string> columns;
    std::vector<K4VRelationalOperators> operators;
    std::vector<SearchValue> values;
    // Sets how the conditions combine; the search always overwrites this default with the caller's
    // choice.
    K4VLogicOperators logic = K4VLogicOperators::And;
};

class NextGenericRowByColumnValues : public TThreadSafeAddRefImpl<IAddRef>
{
public:
    std::string column;
    // Overwritten by the search; the default holds only until then.
    K4VRelationalOperators op = K4VRelationalOperators::EqualTo;
    // Holds exactly two values for the condition search, which is checked before the criteria are
    // built.
    std::vector<SearchValue> values;
};

// --- arguments ---------------------------------------------------------------------------------

using ColumnType = IK4VTableColumn::K4VTableColumnType;

/// A column of the table: its library id and the type of its cells.
struct ColumnOf
{
    // The id as the library spells it; this, not the Python name, is what gets stored in the
    // criteria.
    std::string id;
    ColumnType type;
};

std::string tableName(K4VTable table)
{
    // The table's name in the Python enum, used only for the error message.
    return bp::extract<std::string>(bp::object(table).attr("name"))();
}

/// The column that `name` names in the table, as a row of the table finds it by
/// name: its library id itself, or its Python name. ValueError naming the column
/// and the table when there is none (None names none).
ColumnOf findColumn(CK4VTable &table, const char *name)
{
    // The table type is what the camel-case conversion of the name depends on.
    const K4VTable type = table.getType();
    if (name)
    {
        // AutoRelease gives back the collection's reference when this function leaves, also when
        // it leaves by a raised error.
        AutoRelease<IK4VTableColumnCollection> columns(table.getContainerNoRef()->getColumns());
        // The camel-case form is computed once, before the loop; for example "offer_id" matches a
        // column "OfferID". An empty conversion is skipped, so it matches nothing.
        const std::string libraryId = tavrix2::python::convertToCamelCaseColumnName(type, name);
        // A table without a column collection is searched as empty and so ends in the error below.
        const int count = columns ? columns->size() : 0;
        for (int i = 0; i < count; ++i)
        {
            AutoRelease<IK4VTableColumn> column(columns->get(i));
            const char *id = column ? column->getId() : nullptr;
            // The name is compared exactly first, then in its camel-case form; the first column
            // that matches either one wins.
            if (id && (std::string(id) == name || (!libraryId.empty() && libraryId == id)))
                return ColumnOf{id, column->getType()};
        }
    }
    // Reached for a null name as well as for a name that no column matches.
    tavrix2::python::raiseError(PyExc_ValueError,
                                tavrix2::python::Strings::getErrorColumnNotFound(name, tableName(type).c_str()));
}

[[noreturn]] void raiseNotValidValue()
{
    tavrix2::python::raiseError(PyExc_ValueError, tavrix2::python::Strings::getErrorNotValidTypeSDBI());
}

/// A Python int as a 32-bit int: OverflowError outside its range.
int toInt(PyObject *value)
{
    int overflow = 0;
    // PyLong_AsLongLongAndOverflow reports a value too large for long long in overflow instead of
    // raising; any other failure still comes back as -1 with an error set.
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (number == -1 && PyErr_Occurred())
        bp::throw_error_already_set();
    // Values beyond 32 bits are rejected: 2**31 fits a long long but exceeds INT_MAX, so it raises
    // OverflowError.
    if (overflow != 0 || number < INT_MIN || number > INT_MAX)
        tavrix2::python::raiseError(PyExc_OverflowError, "Python int too large to convert to C int");
    return static_cast<int>(number);
}

/// OverflowError for a whole float that an int cannot hold, in CPython's words
/// for an infinity, and naming the float's value otherwise.
[[noreturn]] void raiseFloatTooLarge(const bp::object &value, double number)
{
    // Infinities get CPython's own message.
    if (std::isinf(number))
        tavrix2::python::raiseError(PyExc_OverflowError, "cannot convert float infinity to integer");
    // str() of the float gives Python's spelling, e.g. 1e+20 gives "float 1e+20 too large to
    // convert to C int".
    const std::string text = bp::extract<std::string>(bp::str(value))();
    tavrix2::python::raiseError(PyExc_OverflowError, "float " + text + " too large to convert to C int");
}

/// The bytes as a text; ValueError for a NUL in them (CPython's words).
std::string bytesText(PyObject *bytes)
{
    // The string is built with the explicit length, so an embedded NUL stays in it and can be
    // found.
    const std::string text(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    if (text.find('\0') != std::string::npos)
        tavrix2::python::raiseError(PyExc_ValueError, "embedded null byte");
    return text;
}

bool isDateTime(const bp::object &value)
{
    // datetime.datetime is imported at each call, and subclasses of it count as datetimes too.
    const bp::object type = bp::import("datetime").attr("datetime");
    return PyObject_IsInstance(value.ptr(), type.ptr()) == 1;
}

/// `value` as the type of the column it is compared with: an int or float for an
/// integer column (a float only when whole) or a double column, a datetime for a
/// date column, a str for a string column, a bool for a boolean column;
/// ValueError "Strings, double, boolean and integer only support as value" for
/// anything else.
SearchValue convertPythonObject(const bp::object &value, ColumnType type)
{
    PyObject *object = value.ptr();
    const bool isBool = PyBool_Check(object);
    // bool is a subclass of int in Python, so isInt excludes it and True is never taken as the
    // integer 1.
    const bool isInt = PyLong_Check(object) && !isBool;
    const bool isFloat = PyFloat_Check(object);
    switch (type)
    {
    case ColumnType::Integer:
        if (isInt)
            return toInt(object);
        if (isFloat)
        {
            const double number = PyFloat_AS_DOUBLE(object);
            // A float is accepted for an integer column only when it is whole: 3.0 gives 3, while
            // 3.5 raises ValueError. NaN fails this test as well.
            if (std::floor(number) != number)
                raiseNotValidValue();
            // The range is checked before the cast, since casting an out-of-range double to int is
            // undefined behaviour; infinities fail this check.
            if (number < INT_MIN || number > INT_MAX)
                raiseFloatTooLarge(value, number);
            return static_cast<int>(number);
        }
        break;
    case ColumnType::Double:
        if (isInt)
        {
            // An int too large for a double sets OverflowError and returns -1.0, and that error is
            // passed on.
            const double number = PyLong_AsDouble(object);
            if (number == -1.0 && PyErr_Occurred())
                bp::throw_error_already_set();
            return number;
        }
        if (isFloat)
            return PyFloat_AS_DOUBLE(object);
        break;
    case ColumnType::Date:
        // A date is stored as the OLE double that the library compares dates with.
        if (isDateTime(value))
            return tavrix2::python::pythonDateTimeToOle(value, false);
        break;
    case ColumnType::String:
        // A str is kept as the text textOf answers; bytes are accepted too, as long as they hold
        // no NUL.
        if (PyUnicode_Check(object))
            return std::string(tavrix2::python::textOf(object));
        if (PyBytes_Check(object))
            return bytesText(object);
        break;
    case ColumnType::Boolean:
        // Stored as a C++ bool, so the address the library reads is that of a bool.
        if (isBool)
            return object == Py_True;
        break;
    }
    // Every mismatch between value and column type ends here, as does a column type that no case
    // lists.
    raiseNotValidValue();
}

/// The values of a list, each converted for the column.
std::vector<SearchValue> convertValues(const bp::list &values, ColumnType type)
{
    // Conversion stops at the first bad value and raises its error.
    const long count = bp::len(values);
    std::vector<SearchValue> converted;
    converted.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        converted.push_back(convertPythonObject(values[i], type));
    return converted;
}

// The addresses point into `values`, so that vector must outlive their use; the steps keep it
// inside the criteria.
std::vector<const void *> addresses(const std::vector<SearchValue> &values)
{
    std::vector<const void *> result;
    result.reserve(values.size());
    for (const SearchValue &value : values)
        result.push_back(addressOf(value));
    return result;
}

// --- the search steps --------------------------------------------------------------------------

IK4VRow *table_NextGenericRowByColumnValue_iterator(CK4VTable *table, IK4VTableIterator &cursor, IAddRef *criteria)
{
    // The step receives the criteria as IAddRef; criteria of the wrong kind, or no table, end the
    // search as if no row matched.
    auto *c = dynamic_cast<NextGenericRowByColumnValue *>(criteria);
    if (!table || !c)
        return nullptr;
    IK4VRow *row = nullptr;
    // The library advances the cursor in place and writes the found row to row; that row is then
    // the caller's to release.
    return table->getNextGenericRowByColumnValue(c->column.c_str(), addressOf(c->value), cursor, row) ? row : nullptr;
}

IK4VRow *table_NextGenericRowByMultiColumnValues_iterator(CK4VTable *table, IK4VTableIterator &cursor,
                                                          IAddRef *criteria)
{
    auto *c = dynamic_cast<NextGenericRowByMultiColumnValues *>(criteria);
    if (!table || !c)
        return nullptr;
    // The column ids and value addresses are rebuilt at each step from the criteria, which stay
    // unchanged once the search has returned.
    std::vector<const char *> ids;
    ids.reserve(c->columns.size());
    for (const std::string &id : c->columns)
        ids.push_back(id.c_str());
    std::vector<const void *> values = addresses(c->values);
    IK4VRow *row = nullptr;
    // Empty lists are passed as null arrays together with a count of 0.
    const bool found = table->getNextGenericRowByMultiColumnValues(
        static_cast<int>(ids.size()), ids.empty() ? nullptr : ids.data(),
        c->operators.empty() ? nullptr : c->operators.data(), values.empty() ? nullptr : values.data(), c->logic,
        cursor, row);
    return found ? row : nullptr;
}

/// The values search and the condition search: the same criteria, each its own
/// library operation.
template <bool Condition>
IK4VRow *columnValuesStep(CK4VTable *table, IK4VTableIterator &cursor, IAddRef *criteria)
{
    auto *c = dynamic_cast<NextGenericRowByColumnValues *>(criteria);
    if (!table || !c)
        return nullptr;
    std::vector<const void *> values = addresses(c->values);
    const void **array = values.empty() ? nullptr : values.data();
    IK4VRow *row = nullptr;
    // Condition picks the library call at compile time: the condition search passes its values
    // without a count, while the values search passes the count.
    const bool found =
        Condition ? table->getNextGenericRowByCondition(c->column.c_str(), c->op, array, cursor, row)
                  : table->getNextGenericRowByColumnValues(c->column.c_str(), c->op, static_cast<int>(values.size()),
                                                           array, cursor, row);
    return found ? row : nullptr;
}

IK4VRow *table_NextGenericRowByColumnValues_iterator(CK4VTable *table, IK4VTableIterator &cursor, IAddRef *criteria)
{
    return columnValuesStep<false>(table, cursor, criteria);
}

IK4VRow *table_NextGenericRowByCondition_iterator(CK4VTable *table, IK4VTableIterator &cursor, IAddRef *criteria)
{
    return columnValuesStep<true>(table, cursor, criteria);
}

/// The search's result: a container with its own count on the table and its
/// own reference on the criteria (the caller's guard gives back the first).
boost::shared_ptr<K4VTableIteratorContainer> result(CK4VTable &table, const K4VTableSearchStep &step,
                                                    IAddRef *criteria)
{
    // The container adds its own references in its constructor, and the criteria's first reference
    // stays with the caller's AutoRelease.
    return tavrix2::python::makePythonPointer<K4VTableIteratorContainer>(
        new K4VTableIteratorContainer(&table, step, criteria),
        &tavrix2::python::DefaultCustomDeleter<K4VTableIteratorContainer>);
}

} // namespace

// --- K4VTableIteratorContainer ---------------------------------------------------------------------

K4VTableIteratorContainer::K4VTableIterator::K4VTableIterator(CK4VTable *table, const K4VTableSearchStep &step,
                                                              IAddRef *criteria, bool end)
    : mTable(table), mCriteria(criteria), mEnd(end), mStep(step)
{
    // Each iterator holds its own references on the table and the criteria, so it stays usable
    // however long it lives.
    if (mTable)
        mTable->addRef();
    if (mCriteria)
        mCriteria->addRef();
}

// A copy starts at the same cursor position and current row and takes its own references; mEnd is
// atomic, so it is read with load.
K4VTableIteratorContainer::K4VTableIterator::K4VTableIterator(const K4VTableIterator &other)
    : mTable(other.mTable), mCurrent(other.mCurrent), mCriteria(other.mCriteria), mCursor(other.mCursor),
      mEnd(other.mEnd.load()), mStep(other.mStep), mEnded(other.mEnded)
{
    if (mTable)
        mTable->addRef();
    if (mCurrent)
        mCurrent->addRef();
    if (mCriteria)
        mCriteria->addRef();
}

K4VTableIteratorContainer::K4VTableIterator::~K4VTableIterator()
{
    if (mTable)
        mTable->release();
    if (mCurrent)
        mCurrent->release();
    if (mCriteria)
        mCriteria->release();
}

bool K4VTableIteratorContainer::K4VTableIterator::operator==(const K4VTableIterator &other) const
{
    const bool end = mEnd.load();
    const bool otherEnd = other.mEnd.load();
    // Two running iterators are equal when they stand at the same cursor, and two ended iterators
    // are always equal.
    if (!end && !otherEnd)
        return mCursor == other.mCursor;
    if (end && otherEnd)
        return true;
    // With one side at the end, equality means the running side has no next row.
    const K4VTableIterator &running = end ? other : *this;
    // An iteration that has ended stays ended, without asking the library again.
    if (running.mEnded)
        return true;
    // The probe steps a copy of the cursor, so the running iterator keeps its position; the row
    // found is only released.
    IK4VTableIterator probe(running.mCursor);
    IK4VRow *row = mStep ? mStep(mTable, probe, mCriteria) : nullptr;
    if (row)
    {
        row->release();
        return false;
    }
    // Recorded on the running side, which needs mEnded mutable in this const method, so later
    // comparisons answer without asking the library.
    running.mEnded = true;
    return true;
}

// Despite the postfix signature this advances in place and returns itself; the row found becomes
// the current row, and the row before it is released.
K4VTableIteratorContainer::K4VTableIterator &K4VTableIteratorContainer::K4VTableIterator::operator++(int)
{
    IK4VRow *row = nullptr;
    if (!mEnded && mStep)
        row = mStep(mTable, mCursor, mCriteria);
    if (mCurrent)
        mCurrent->release();
    mCurrent = row;
    // With no next row the iterator ends, and row() will then raise StopIteration.
    if (!row)
        mEnded = true;
    return *this;
}

PyObject *K4VTableIteratorContainer::K4VTableIterator::row()
{
    if (!mCurrent)
    {
        // The table changed between the end probe and the step: the iteration ends.
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    // The typed row object owns the reference added here, and incref gives the caller the new
    // reference that the iteration protocol expects.
    mCurrent->addRef();
    return bp::incref(tavrix2::python::makeTypedRowObject(mCurrent).ptr());
}

// Holds the Python container object, so the container lives as long as the iterator.
K4VTableIteratorContainer::PythonIterator::PythonIterator(bp::object container, const K4VTableIterator &start,
                                                          const K4VTableIterator &finish)
    : mContainer(container), mStart(start), mFinish(finish)
{
}

tavrix2::python::PythonResult K4VTableIteratorContainer::PythonIterator::next(PythonIterator &self)
{
    // The end test probes the library before stepping, so a search with no more matches stops
    // without taking a step.
    if (self.mStart == self.mFinish)
    {
        PyErr_SetNone(PyExc_StopIteration);
        return tavrix2::python::PythonResult{nullptr};
    }
    // The step is separate from the probe; if the table changed in between, row() raises
    // StopIteration instead.
    self.mStart++;
    return tavrix2::python::PythonResult{self.mStart.row()};
}

namespace {

PyObject *selfIterator(PyObject *self, PyObject *)
{
    Py_INCREF(self);
    return self;
}

} // namespace

void K4VTableIteratorContainer::PythonIterator::registerClass(bp::object searchClass)
{
    // The PythonResult conversion must be registered before next can return one.
    tavrix2::python::registerPythonResult();
    // While this object lives, docstrings keep their text but lose the generated signatures.
    bp::docstring_options withoutSignatures(true, false);
    // The iterator class is created in the search class's scope, so Python names it
    // K4VTableIterator.iterator.
    bp::scope inside(searchClass);
    bp::class_<PythonIterator, boost::shared_ptr<PythonIterator>, boost::noncopyable> iteratorClass("iterator",
                                                                                                   bp::no_init);
    iteratorClass.def("__next__", &PythonIterator::next);
    // __iter__ answers the iterator itself; a function of this class alone, as
    // Boost.Python's shared identity function gathers the docstrings of every
    // class it is given to.
    static PyMethodDef iter = {"__iter__", &selfIterator, METH_NOARGS, nullptr};
    // The method descriptor is bound to this type and refers to the PyMethodDef for as long as the
    // type lives, hence the static.
    iteratorClass.attr("__iter__") = bp::object(
        bp::handle<>(PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(iteratorClass.ptr()), &iter)));
    tavrix2::python::setIterationSlot<PythonIterator>(iteratorClass.ptr());
}

bp::object K4VTableIteratorContainer::iter(bp::object self)
{
    // The container is borrowed from self, and the iterator keeps self, which keeps the container
    // alive.
    K4VTableIteratorContainer &container = bp::extract<K4VTableIteratorContainer &>(self);
    // begin() already probes the library once, so a search with no match starts ended.
    K4VTableIterator start = container.begin();
    return bp::object(boost::shared_ptr<PythonIterator>(new PythonIterator(self, start, container.end())));
}

K4VTableIteratorContainer::K4VTableIteratorContainer(CK4VTable *table, const K4VTableSearchStep &step,
                                                     IAddRef *criteria)
    : mTable(table), mCriteria(criteria), mStep(step)
{
    if (mTable)
        mTable->addRef();
    if (mCriteria)
        mCriteria->addRef();
}

K4VTableIteratorContainer::~K4VTableIteratorContainer()
{
    if (mTable)
        mTable->release();
    if (mCriteria)
        mCriteria->release();
}

K4VTableIteratorContainer::K4VTableIterator K4VTableIteratorContainer::begin()
{
    // The first row is only probed with a fresh cursor and then released; the iterator starts from
    // a fresh cursor too, so its first step finds that row again if the table has not changed.
    bool found = false;
    if (mStep)
    {
        IK4VTableIterator cursor;
        IK4VRow *row = mStep(mTable, cursor, mCriteria);
        if (row)
        {
            found = true;
            row->release();
        }
    }
    // When found is false, begin compares equal to end.
    return K4VTableIterator(mTable, mStep, mCriteria, !found);
}

K4VTableIteratorContainer::K4VTableIterator K4VTableIteratorContainer::end()
{
    // The end iterator never steps; its comparisons probe on the running side only.
    return K4VTableIterator(mTable, mStep, mCriteria, true);
}

// --- the searches ----------------------------------------------------------------------------------

namespace tavrix2 {
namespace python {

boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByColumnValue(CK4VTable &table, const char *column,
                                                                               const bp::object &value)
{
    // AutoRelease owns the criteria's first reference and gives it back on return or on a raised
    // error, while the returned container adds its own.
    AutoRelease<NextGenericRowByColumnValue> criteria(new NextGenericRowByColumnValue());
    // The column is resolved before the value, since the value is converted to the column's type.
    const ColumnOf found = findColumn(table, column);
    criteria->value = convertPythonObject(value, found.type);
    criteria->column = found.id;
    return result(table, &table_NextGenericRowByColumnValue_iterator, criteria.get());
}

boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByMultiColumnValues(CK4VTable &table,
                                                                                     const bp::list &columns,
                                                                                     const bp::list &operators,
                                                                                     const bp::list &values,
                                                                                     K4VLogicOperators logic)
{
    // All three lists must have the same length before anything is converted; for example, 2
    // columns with 3 values raises IndexError.
    const long count = bp::len(columns);
    if (bp::len(operators) != count || bp::len(values) != count)
        raiseError(PyExc_IndexError, tavrix2::python::Strings::getErrorArraysLengthsNotEqueal());
    AutoRelease<NextGenericRowByMultiColumnValues> criteria(new NextGenericRowByMultiColumnValues());
    // The lists are sized first and filled by index, so entry i of each list stays together.
    criteria->columns.resize(static_cast<size_t>(count));
    criteria->operators.resize(static_cast<size_t>(count));
    criteria->values.resize(static_cast<size_t>(count));
    criteria->logic = logic;
    for (long i = 0; i < count; ++i)
    {
        // Each entry is checked as it is reached, and a bad entry raises IndexError while
        // AutoRelease drops the criteria.
        bp::extract<std::string> name(columns[i]);
        if (!name.check())
            raiseError(PyExc_IndexError, tavrix2::python::Strings::getErrorColumnNamesMustContainsOnlyString());
        bp::extract<K4VRelationalOperators> op(operators[i]);
        if (!op.check())
            raiseError(PyExc_IndexError, tavrix2::python::Strings::getErrorConditionsMustContainsOnlyK4VRelationalOperators());
        // The column id and type come from the table, and value i is converted to that type.
        const ColumnOf found = findColumn(table, name().c_str());
        criteria->columns[static_cast<size_t>(i)] = found.id;
        criteria->operators[static_cast<size_t>(i)] = op();
        criteria->values[static_cast<size_t>(i)] = convertPythonObject(values[i], found.type);
    }
    return result(table, &table_NextGenericRowByMultiColumnValues_iterator, criteria.get());
}

namespace {

// Shared by the values search and the condition search, which differ only in the step passed in.
boost::shared_ptr<K4VTableIteratorContainer> columnValues(CK4VTable &table, const char *column,
                                                          K4VRelationalOperators op, const bp::list &values,
                                                          const K4VTableSearchStep &step)
{
    AutoRelease<NextGenericRowByColumnValues> criteria(new NextGenericRowByColumnValues());
    const ColumnOf found = findColumn(table, column);
    criteria->column = found.id;
    criteria->op = op;
    criteria->values = convertValues(values, found.type);
    return result(table, step, criteria.get());
}

} // namespace

boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByColumnValues(CK4VTable &table, const char *column,
                                                                                K4VRelationalOperators op,
                                                                                const bp::list &values)
{
    return columnValues(table, column, op, values, &table_NextGenericRowByColumnValues_iterator);
}

boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByCondition(CK4VTable &table, const char *column,
                                                                             K4VRelationalOperators op,
                                                                             const bp::list &values)
{
    // The condition search takes exactly two values; any other count raises IndexError before a
    // column is looked up.
    if (bp::len(values) != 2)
        raiseError(PyExc_IndexError, tavrix2::python::Strings::getErrorOnlyTwoValuesMustBeContainsInValues());
    return columnValues(table, column, op, values, &table_NextGenericRowByCondition_iterator);
}

void registerK4VTableIteratorPointer()
{
    // Lets the search functions return the container to Python by shared pointer.
    bp::register_ptr_to_python<boost::shared_ptr<K4VTableIteratorContainer>>();
}

void registerK4VTableIterator()
{
    // no_init: results are made only by the search functions. __iter__ builds a fresh
    // PythonIterator at each call, and begin probes the library again each time.
    bp::class_<K4VTableIteratorContainer, boost::noncopyable> searchClass(
        "K4VTableIterator", "The class iterates through rows of a table.", bp::no_init);
    searchClass.def("__iter__", &K4VTableIteratorContainer::iter);
    K4VTableIteratorContainer::PythonIterator::registerClass(searchClass);
}

} // namespace python
} // namespace tavrix2
