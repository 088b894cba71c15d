#pragma once

// Row searches of K4VTable (get_rows_by_*) and the search iterator
// K4VTableIterator: the arguments are converted once into a criteria object;
// iterating asks the library for one match at a time.

#include <Python.h>
#include <boost/python/list.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>

#include <vantrel/IK4VRow.h>
#include <vantrel/IK4VTableIterator.h>

#include "K4V/K4VTable.h"
#include "Utils/PythonResult.h"

/// One search step: the next match after the cursor's position (the cursor
/// moved past it), with one reference, or null.
typedef std::function<IK4VRow *(CK4VTable *, IK4VTableIterator &, IAddRef *)> K4VTableSearchStep;

/// The object behind K4VTableIterator: the table (one count), the criteria (one
/// reference) and the step. Iterable any number of times; each iteration is a
/// search of its own from the first row.
class K4VTableIteratorContainer
{
public:
    /// A position of one iteration; what the Python iterator of the search drives.
    class K4VTableIterator
    {
    public:
        typedef std::input_iterator_tag iterator_category;
        typedef boost::python::object value_type;
        typedef std::ptrdiff_t difference_type;
        typedef boost::python::object *pointer;
        typedef boost::python::object &reference;

        K4VTableIterator(CK4VTable *table, const K4VTableSearchStep &step, IAddRef *criteria, bool end = false);
        K4VTableIterator(const K4VTableIterator &other);
        K4VTableIterator &operator=(const K4VTableIterator &) = delete;
        ~K4VTableIterator();

        /// Two running iterators: at the same cursor. Two end ones: equal. A
        /// running one and the end: equal when a search from a copy of its cursor
        /// finds nothing (the end probe), or once its iteration has ended.
        bool operator==(const K4VTableIterator &other) const;
        bool operator!=(const K4VTableIterator &other) const { return !(*this == other); }
        /// One search step; the iterator itself, advanced. After a step that
        /// found nothing the iteration has ended and searches no more.
        K4VTableIterator &operator++(int);
        /// The row found last as a new reference to its typed row object; null
        /// with StopIteration set when the last step found nothing (the table
        /// changed since the end probe). Needs the interpreter lock.
        PyObject *row();

    private:
        CK4VTable *mTable;
        IK4VRow *mCurrent = nullptr;
        IAddRef *mCriteria;
        IK4VTableIterator mCursor;
        std::atomic<bool> mEnd;
        K4VTableSearchStep mStep;
        mutable bool mEnded = false;
    };

    /// The Python iterator of one search (K4VTableIterator.iterator): a start
    /// and a finish position, driven as a range over begin() and end() is. Its
    /// end reaches Python as StopIteration without a C++ exception. Used under
    /// the interpreter lock.
    class PythonIterator
    {
    public:
        /// `container` is the search's Python object, kept alive while its
        /// iteration is.
        PythonIterator(boost::python::object container, const K4VTableIterator &start,
                       const K4VTableIterator &finish);

        /// __next__: the next row, or null with StopIteration set.
        static tavrix2::python::PythonResult next(PythonIterator &self);

        /// Registers the class inside the search's class `searchClass`.
        static void registerClass(boost::python::object searchClass);

    private:
        boost::python::object mContainer;
        K4VTableIterator mStart;
        K4VTableIterator mFinish;
    };

    K4VTableIteratorContainer(CK4VTable *table, const K4VTableSearchStep &step, IAddRef *criteria);
    ~K4VTableIteratorContainer();
    K4VTableIteratorContainer(const K4VTableIteratorContainer &) = delete;
    K4VTableIteratorContainer &operator=(const K4VTableIteratorContainer &) = delete;

    /// __iter__: a Python iterator of a new search from the first row, which
    /// keeps `self` (the container's Python object) alive.
    static boost::python::object iter(boost::python::object self);

    /// Probes once: an end iterator when nothing matches.
    K4VTableIterator begin();
    K4VTableIterator end();

private:
    CK4VTable *mTable;
    IAddRef *mCriteria;
    K4VTableSearchStep mStep;
};

namespace tavrix2 {
namespace python {

boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByColumnValue(CK4VTable &table, const char *column,
                                                                               const boost::python::object &value);
boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByMultiColumnValues(
    CK4VTable &table, const boost::python::list &columns, const boost::python::list &operators,
    const boost::python::list &values, K4VLogicOperators logic);
boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByColumnValues(CK4VTable &table, const char *column,
                                                                                K4VRelationalOperators op,
                                                                                const boost::python::list &values);
boost::shared_ptr<K4VTableIteratorContainer> table_NextGenericRowByCondition(CK4VTable &table, const char *column,
                                                                             K4VRelationalOperators op,
                                                                             const boost::python::list &values);

/// The shared-pointer converter and the class K4VTableIterator.
void registerK4VTableIteratorPointer();
void registerK4VTableIterator();

} // namespace python
} // namespace tavrix2
