#include "Utils/Util.h"

#include <boost/python/module_init.hpp>

#include <cstdio>
#include <string>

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

PyObject *initModule(PyModuleDef &definition, void (*body)())
{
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
