#include "Utils/Util.h"

#include <boost/python/errors.hpp>
#include <boost/python/detail/exception_handler.hpp>
#include <boost/python/module_init.hpp>
#include <dorlinth/IError.h>
#include <halvorn/IError.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Utils/AutoRelease.h"
#include "Utils/ErrUtils.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

// Formats type/value/traceback with the traceback module; returns false when the
// report cannot be built (a Python error is then pending and must be cleared).
bool formatException(PyObject *type, PyObject *value, PyObject *traceback, std::string &out)
{
    PyObject *module = PyImport_ImportModule("traceback");
    if (!module)
        return false;
    PyObject *lines = nullptr;
    if (traceback)
    {
        lines = PyObject_CallMethod(module, "format_exception", "OOO", type,
                                    value ? value : Py_None, traceback);
    }
    else
    {
        lines = PyObject_CallMethod(module, "format_exception_only", "OO", type,
                                    value ? value : Py_None);
        if (!lines)
        {
            // As documented: a failure of format_exception_only is ignored and
            // leaves no formatted lines.
            PyErr_Clear();
            lines = PyList_New(0);
        }
    }
    Py_DECREF(module);
    if (!lines)
        return false;

    PyObject *separator = PyUnicode_FromString("\n");
    PyObject *joined = separator ? PyUnicode_Join(separator, lines) : nullptr;
    Py_XDECREF(separator);
    Py_DECREF(lines);
    if (!joined)
        return false;
    Py_ssize_t size = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(joined, &size);
    if (!utf8)
    {
        Py_DECREF(joined);
        return false;
    }
    out.assign(utf8, static_cast<size_t>(size));
    Py_DECREF(joined);
    return true;
}

void writeLine(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

namespace {

std::atomic<bool> gExitBegun{false};
std::atomic<std::thread::id> gExitThread{std::thread::id()};

} // namespace

void InterpreterExit::begin()
{
    gExitThread.store(std::this_thread::get_id());
    gExitBegun.store(true);
}

bool InterpreterExit::begun()
{
    return gExitBegun.load() || !Py_IsInitialized() || _Py_IsFinalizing();
}

bool InterpreterExit::barsThisThread()
{
    if (Py_IsInitialized() && !_Py_IsFinalizing())
        return false;
    // The exit's own thread finalizes the interpreter and keeps its lock.
    return !gExitBegun.load() || gExitThread.load() != std::this_thread::get_id();
}

void parkThread() noexcept
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void takeLockBack(PyThreadState *state) noexcept
{
    if (InterpreterExit::barsThisThread())
        parkThread();
    try
    {
        PyEval_RestoreThread(state);
    }
    catch (...)
    {
        // Only the unwind that ends the thread comes out of the wait: the exit
        // began while we waited for the lock and the interpreter ends this
        // thread. The frames above cannot be unwound (this is a destructor, or
        // under the binding layer's catch-all): the thread stays here instead.
        parkThread();
    }
}

PyObject *libraryText(const char *text)
{
    if (!text)
        Py_RETURN_NONE;
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
}

namespace {

// A link of Boost.Python's exception-handler chain, appended to its end once a
// process (register_exception_handler appends). Each link runs the rest of the
// chain inside its own try block, so the links registered before it (the typed
// translators of other modules) run outside it: an exception of the call reaches
// them only once it has left this link, and none of them can catch the unwind
// that ends a thread before this link does. Only a catch-all link that another
// module appends later would sit inside it and catch that unwind first. Every
// wrapped call, and the translation of what a slot of the module's own caught
// (raiseCaught), runs inside the chain, and the chain inside Boost.Python's
// catch-all, which would take the unwind that ends the thread (the
// interpreter's exit) for an unknown C++ exception and stop it: the runtime then
// aborts the process. That unwind cannot be passed on past the catch-all, so the
// thread stays here, having unwound the module's frames, until the process ends.
// Any other exception goes on to the rest of the chain and to the catch-all as
// before.
bool parkThreadEnd(const boost::python::detail::exception_handler &next,
                   const boost::function0<void> &call)
{
    try
    {
        return next(call);
    }
    catch (...)
    {
        if (caughtThreadEnd())
            parkThread();
        throw;
    }
}

} // namespace

PyObject *raiseCaught(const std::exception_ptr &caught)
{
    if (caught)
        boost::python::handle_exception([&caught] { std::rethrow_exception(caught); });
    return nullptr;
}

PyObject *initModule(PyModuleDef &definition, void (*body)())
{
    // Once a process: the chain is Boost.Python's, shared by every import.
    static const bool registered = (boost::python::detail::register_exception_handler(&parkThreadEnd), true);
    (void)registered;
    PyObject *module = boost::python::detail::init_module(definition, body);
    if (module && PyErr_Occurred())
    {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

void processError(const char *function, const char *file, int line)
{
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
    {
        // Nothing pending: there is nothing to report.
        return;
    }
    PyErr_NormalizeException(&type, &value, &traceback);

    std::string text;
    if (!formatException(type, value, traceback, text))
    {
        // The report could not be formatted: say so, drop the formatting error and
        // keep the original error pending.
        PyErr_Clear();
        text = "<the traceback could not be formatted>";
    }
    writeLine(Strings::getErrorFromPython(text.c_str(), function, file, line));
    PyErr_Restore(type, value, traceback);
}

} // namespace python
} // namespace tavrix2

// ---------------------------------------------------------------------------
// Errors of the price-history and quotes libraries as Python exceptions.

namespace tavrix2 {
namespace python {

void processError(dorlinth::IError *error, bool release)
{
    if (!error)
        return;
    AutoRelease<dorlinth::IError> guard(release ? error : nullptr);

    std::string text = Strings::getUnknownError();
    const char *m = error->getMessage(); // the texts print null as ""
    const int subCode = error->getSubCode();
    const unsigned code = static_cast<unsigned>(static_cast<int>(error->getCode()));
    switch (code)
    {
    case 0: text = Strings::getErrorDorlinthLocked(m, subCode); break;
    case 1: text = Strings::getErrorDorlinthQuotesCatalogBusy(m, subCode); break;
    case 2: text = Strings::getErrorDorlinthQuotesCacheBusy(m, subCode); break;
    case 3: text = Strings::getErrorDorlinthQuotesCacheCorrupted(m, subCode); break;
    case 4: text = Strings::getErrorDorlinthQuotesServerConnectionError(m, subCode); break;
    case 5: text = Strings::getErrorDorlinthLoadingError(m, subCode); break;
    case 6: text = Strings::getErrorDorlinthQuotesLoaderError(m, subCode); break;
    case 7: text = Strings::getErrorDorlinthQuotesNotFound(m, subCode); break;
    case 8: text = Strings::getErrorDorlinthBadArgument(m, subCode); break;
    case 9: text = Strings::getErrorDorlinthOtherError(m, subCode); break;
    case 10: text = Strings::getErrorDorlinthLimitReached(m, subCode); break;
    default: break;
    }
    raiseError(PyExc_Exception, text);
}

void processError(halvorn::IError *error, bool release)
{
    if (!error)
        return;
    AutoRelease<halvorn::IError> guard(release ? error : nullptr);

    std::string text = Strings::getUnknownError();
    const char *message = error->getMessage(); // the texts print null as ""
    const unsigned code = static_cast<unsigned>(static_cast<int>(error->getCode()));
    switch (code)
    {
    case 0:
        // The cause is a quotes-library error: its text is raised (and the nested
        // error released) by the other form. Without one the failure has no
        // known cause, but it is a failure all the same: "UnknownError".
        processError(error->getDorlinthError(), true);
        break;
    case 1: text = Strings::getErrorHalvornNotReady(message); break;
    case 2: text = Strings::getErrorHalvornBadArguments(message); break;
    case 3: text = Strings::getErrorHalvornOtherError(message); break;
    default: break;
    }
    raiseError(PyExc_Exception, text);
}

} // namespace python
} // namespace tavrix2
