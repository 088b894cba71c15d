#pragma once

#include <Python.h>
#include <boost/python/handle.hpp>
#include <boost/python/object.hpp>

#include <exception>

namespace dorlinth {
class IError;
}
namespace halvorn {
class IError;
}

namespace tavrix2 {
namespace python {

/// The interpreter's exit as the module's threads see it. It begins once every
/// atexit handler has run (begin(), on the thread that runs the exit); from then
/// on no notification enters Python. Threads are barred from the interpreter lock
/// only once the interpreter itself finalizes: it ends a thread that asks for the
/// lock then where it stands, by unwinding it, and an unwind through a frame that
/// cannot pass it (a noexcept destructor, a catch-all of the binding layer)
/// aborts the process. Until then every call of the module returns normally.
class InterpreterExit
{
public:
    /// Marks the exit begun; called on the exit's thread, holding the lock.
    static void begin();
    /// True once the exit has begun (or the interpreter is finalizing or gone).
    static bool begun();
    /// True when the calling thread may no longer take the interpreter lock: the
    /// interpreter finalizes (or is gone) and this is not the thread that runs it.
    static bool barsThisThread();
};

/// Inside a catch (...): true when what was caught is no C++ exception but the
/// unwind that ends the thread (the interpreter's exit, a cancellation), which the
/// handler must throw on again (or keep the thread from returning). The runtime
/// gives such a handler no exception object, so it is told apart by the lack of
/// one: a handler naming its type would bind a reference to nothing.
inline bool caughtThreadEnd() noexcept { return !std::current_exception(); }

/// Sets the Python error for an exception that callSlot caught and kept, as
/// Boost.Python translates the exceptions of the functions it binds (an
/// error_already_set leaves the pending error as it is). Returns null.
PyObject *raiseCaught(const std::exception_ptr &caught);

/// The body of a slot of the module's own (a type slot or a plain method, which
/// Boost.Python does not wrap): `body()`'s answer, or null with the Python error
/// set for a C++ exception it threw; the unwind that ends the thread is passed
/// on. The exception is kept and translated after this catch block, but the
/// translation (raiseCaught) runs inside Boost.Python's handlers, catch blocks
/// too: it runs no Python code for the exceptions the slots throw (a pending
/// Python error, standard C++ exceptions), and one that made it run a finalizer
/// that the interpreter's exit ends would abort the process.
template <class Body>
PyObject *callSlot(Body &&body)
{
    std::exception_ptr caught;
    try
    {
        return body();
    }
    catch (...)
    {
        if (caughtThreadEnd())
            throw; // the thread is being ended: let it go
        caught = std::current_exception();
    }
    return raiseCaught(caught);
}

/// Never returns: the calling thread waits until the process ends. For a thread
/// that can no longer enter Python and cannot end either.
[[noreturn]] void parkThread() noexcept;

/// Takes the interpreter lock back with the thread state a release returned.
/// A thread that the interpreter's exit bars from it never returns (it parks),
/// neither when the exit had begun before nor when the interpreter ends it inside
/// the wait for the lock.
void takeLockBack(PyThreadState *state) noexcept;

/// True while the calling thread holds the interpreter lock. False also in the
/// destructors that run when the interpreter's exit ends a thread that was
/// inside Python: they must then leave Python objects and the lock alone.
inline bool holdsInterpreterLock() { return Py_IsInitialized() && PyGILState_Check(); }

/// Holds the interpreter lock for the length of a scope; nests.
class GILSafety
{
public:
    GILSafety() : mState(PyGILState_Ensure()) {}
    ~GILSafety()
    {
        if (holdsInterpreterLock())
            PyGILState_Release(mState);
    }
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
    ~WGILSafety() { takeLockBack(mState); }
    WGILSafety(const WGILSafety &) = delete;
    WGILSafety &operator=(const WGILSafety &) = delete;

private:
    PyThreadState *mState;
};

/// A text of one of the libraries as a new reference to a Python str; bytes that
/// are not UTF-8 become U+FFFD. None for a null pointer. Needs the interpreter lock;
/// null (with the Python error set) only when memory runs out. Every text of the
/// libraries reaches Python through here.
PyObject *libraryText(const char *text);

/// The same as an object (throws error_already_set for the null above).
inline boost::python::object optionalText(const char *text)
{
    return boost::python::object(boost::python::handle<>(libraryText(text)));
}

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
