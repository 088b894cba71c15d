#pragma once

#include <Python.h>

namespace dorlinth {
class IError;
}
namespace halvorn {
class IError;
}

namespace tavrix2 {
namespace python {

/// Holds the interpreter lock for the length of a scope; nests.
class GILSafety
{
public:
    GILSafety() : mState(PyGILState_Ensure()) {}
    ~GILSafety() { PyGILState_Release(mState); }
    GILSafety(const GILSafety &) = delete;
    GILSafety &operator=(const GILSafety &) = delete;

private:
    PyGILState_STATE mState;
};

/// Releases the interpreter lock for the length of a scope (around a blocking call).
class WGILSafety
{
public:
    WGILSafety() : mState(PyEval_SaveThread()) {}
    ~WGILSafety() { PyEval_RestoreThread(mState); }
    WGILSafety(const WGILSafety &) = delete;
    WGILSafety &operator=(const WGILSafety &) = delete;

private:
    PyThreadState *mState;
};

/// Creates the module of `definition` and runs `body` in it through Boost.Python's
/// module initialisation. Boost.Python returns the module even when the body
/// failed with a Python error; the interpreter would then replace that error with
/// a SystemError. Here the half-built module is dropped instead and null returned,
/// so that the import raises the body's own error.
PyObject *initModule(PyModuleDef &definition, void (*body)());

/// Prints the pending Python error with its traceback to standard error and
/// leaves it pending. The caller holds the interpreter lock. Never throws.
void processError(const char *function, const char *file, int line);

/// Raises a quotes-library error as a Python Exception with its text (the text
/// of its code with message and sub-code; "UnknownError" for an unknown code) by
/// throwing boost::python::error_already_set. Returns only for a null error.
/// With `release` true it takes over the caller's reference and releases it on
/// every way out; with false the caller keeps it. Takes the interpreter lock
/// itself to set the error.
void processError(dorlinth::IError *error, bool release);

/// As above for a price-history error. Code 0 raises the text of its nested
/// quotes-library error, or "UnknownError" when there is none; an unknown code
/// raises "UnknownError". Returns only for a null error.
void processError(halvorn::IError *error, bool release);

} // namespace python
} // namespace tavrix2
