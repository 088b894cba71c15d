#pragma once

// Texts handed from Python to the libraries. A library text ends at its first
// NUL, so a str that holds one would reach the library cut short and be taken
// for another text; such a str is refused instead, with CPython's own
// ValueError "embedded null character", before any library call.

#include <Python.h>

namespace tavrix2 {
namespace python {

/// Whether the str `text` holds a NUL.
bool hasNul(PyObject *text);

/// The UTF-8 text of the str `text`, borrowed from it; raises (error_already_set)
/// ValueError for a NUL in it, or the encoding's error.
const char *textOf(PyObject *text);

} // namespace python
} // namespace tavrix2
