#include "Utils/ErrUtils.h"

#include <boost/python.hpp>

#include <cstdio>
#include <exception>

#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

void raiseError(PyObject *type, const std::string &text)
{
    {
        GILSafety gil;
        // The text may carry a library text (an error message): decoded the way
        // every library text is, so the error raised is this one.
        PyObject *value = libraryText(text.c_str());
        if (value)
        {
            PyErr_SetObject(type, value);
            Py_DECREF(value);
        }
    }
    boost::python::throw_error_already_set();
    throw boost::python::error_already_set(); // not reached
}

void raisePureVirtualMethodCalledError(const char *name)
{
    raiseError(PyExc_Exception, Strings::getErrorPureVirtualMethodCalled(name));
}

void reportException(const std::exception_ptr &caught, const char *function, const char *file, int line) noexcept
{
    try
    {
        std::string what = Strings::getUnknownError();
        if (caught)
        {
            try
            {
                std::rethrow_exception(caught);
            }
            catch (const std::exception &e)
            {
                what = e.what();
            }
            catch (...)
            {
                // Not a std::exception: no text of its own.
            }
        }
        std::string text = Strings::getErrorFromPython(what.c_str(), function, file, line);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    catch (...)
    {
        // Out of memory while building the report: say what can be said.
        std::fputs("UnknownError\n", stderr);
        std::fflush(stderr);
    }
}

void reportCurrentException(const char *function, const char *file, int line) noexcept
{
    reportException(std::current_exception(), function, file, line);
}

} // namespace python
} // namespace tavrix2
