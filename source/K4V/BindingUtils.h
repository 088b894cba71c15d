#pragma once

// Small pieces the bindings share: the index error and a library string that
// may be null. Raising any other Python error: raiseError of Utils/ErrUtils.h.

#include <Python.h>
#include <boost/python/object.hpp>
#include <boost/python/str.hpp>

#include <string>

#include "Utils/ErrUtils.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

/// IndexError "Index out of bounds".
[[noreturn]] inline void raiseIndexOutOfBounds()
{
    raiseError(PyExc_IndexError, Strings::getErrorIndexOutOfBounds());
}

/// `text` as a str; None for a null pointer.
inline boost::python::object optionalText(const char *text)
{
    return text ? boost::python::object(boost::python::str(text)) : boost::python::object();
}

} // namespace python
} // namespace tavrix2
