#pragma once

// Index arguments of the readers' per-index members, taken whole: an index too
// large for any count is out of range like any other, not an overflow.

#include <boost/python/extract.hpp>
#include <boost/python/object.hpp>

#include <climits>

namespace tavrix2 {
namespace python {

/// The value of an int argument in `value`; false (out of every range) when it
/// lies beyond 64 bits. Any other type is refused as the argument conversion
/// refuses it (TypeError).
inline bool wholeIndex(const boost::python::object &index, long long &value)
{
    PyObject *raw = index.ptr();
    if (PyLong_Check(raw))
    {
        int overflow = 0;
        value = PyLong_AsLongLongAndOverflow(raw, &overflow);
        return overflow == 0;
    }
    value = boost::python::extract<long long>(index)();
    return true;
}

/// The value of the int object `raw` in `value`; false when it lies beyond the
/// library's int (such an index is beyond every count).
inline bool intIndex(PyObject *raw, int &value)
{
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(raw, &overflow);
    if (overflow != 0 || whole < INT_MIN || whole > INT_MAX)
        return false;
    value = static_cast<int>(whole);
    return true;
}

/// Whether `index` is a negative int (of any size).
inline bool isNegative(const boost::python::object &index)
{
    PyObject *raw = index.ptr();
    if (!PyLong_Check(raw))
        return false;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(raw, &overflow);
    return overflow < 0 || (overflow == 0 && value < 0);
}

} // namespace python
} // namespace tavrix2
