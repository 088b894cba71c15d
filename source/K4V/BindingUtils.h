#pragma once

// Small pieces the bindings share: raising a Python error from any thread and
// a library string that may be null.

#include <Python.h>
#include <boost/python/errors.hpp>
#include <boost/python/object.hpp>
#include <boost/python/str.hpp>

#include <string>

#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

/// Sets `type` with `message` as the pending Python error (taking the interpreter
/// lock for it) and throws boost::python::error_already_set.
[[noreturn]] inline void raisePythonError(PyObject *type, const std::string &message)
{
    {
        GILSafety gil;
        PyErr_SetString(type, message.c_str());
    }
    throw boost::python::error_already_set();
}

/// IndexError "Index out of bounds".
[[noreturn]] inline void raiseIndexOutOfBounds()
{
    raisePythonError(PyExc_IndexError, Strings::getErrorIndexOutOfBounds());
}

/// `text` as a str; None for a null pointer.
inline boost::python::object optionalText(const char *text)
{
    return text ? boost::python::object(boost::python::str(text)) : boost::python::object();
}

} // namespace python
} // namespace tavrix2
