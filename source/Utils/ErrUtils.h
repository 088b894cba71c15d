#pragma once

namespace tavrix2 {
namespace python {

/// Raises Exception "Pure virtual method called: '<name>'" as
/// boost::python::error_already_set. The caller holds the interpreter lock.
[[noreturn]] void raisePureVirtualMethodCalledError(const char *name);

} // namespace python
} // namespace tavrix2
