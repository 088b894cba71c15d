#pragma once

// A bound function's result that is a Python object already, or an error already
// raised. PythonResult carries a new reference, or null with the Python error
// set, and its conversion to Python hands the pointer over as it is, so a
// function that returns one reports an expected error (a missed attribute, the
// end of an iteration) to Python without throwing a C++ exception:
//
//   PythonResult lookup(...)
//   {
//       if (!found)
//       {
//           PyErr_SetString(PyExc_AttributeError, "...");
//           return PythonResult{nullptr};
//       }
//       return PythonResult{PyFloat_FromDouble(value)};
//   }
//
// registerPythonResult() must have run before such a function is first called;
// the registrations that bind one call it.

#include <Python.h>

namespace tavrix2 {
namespace python {

struct PythonResult
{
    PyObject *value; ///< a new reference, or null with the Python error set
};

/// Registers the conversion of PythonResult to Python; later calls do nothing.
/// Needs the interpreter lock.
void registerPythonResult();

} // namespace python
} // namespace tavrix2
