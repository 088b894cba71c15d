#pragma once

namespace tavrix2 {
namespace python {

/// Raises Exception "Pure virtual method called: '<name>'" as
/// boost::python::error_already_set. The caller holds the interpreter lock.
[[noreturn]] void raisePureVirtualMethodCalledError(const char *name);

/// Prints the C++ exception being handled (call it inside a catch block) to
/// standard error in the format of a callback error, with its what() text, or
/// "UnknownError" for an exception that is not a std::exception. Takes no lock,
/// touches no Python object, never throws.
void reportCurrentException(const char *function, const char *file, int line) noexcept;

} // namespace python
} // namespace tavrix2
