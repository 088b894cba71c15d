#pragma once

#include <Python.h>

#include <exception>
#include <string>

namespace tavrix2 {
namespace python {

/// Sets the Python error `type` with `text`, taking the interpreter lock for it
/// (the lock nests), and throws boost::python::error_already_set.
[[noreturn]] void raiseError(PyObject *type, const std::string &text);

/// Raises Exception "Pure virtual method called: '<name>'" as
/// boost::python::error_already_set. The caller holds the interpreter lock.
[[noreturn]] void raisePureVirtualMethodCalledError(const char *name);

/// Prints the C++ exception `caught` to standard error in the format of a
/// callback error, with its what() text, or "UnknownError" for an exception that
/// is not a std::exception. Takes no lock, touches no Python object, never throws.
void reportException(const std::exception_ptr &caught, const char *function, const char *file, int line) noexcept;

/// The same for the C++ exception being handled (inside a catch block).
void reportCurrentException(const char *function, const char *file, int line) noexcept;

} // namespace python
} // namespace tavrix2
