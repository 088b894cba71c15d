#pragma once

// Shared helpers of the C++ tests that need the embedded interpreter.

#include <Python.h>
#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Utils/Util.h"

namespace roviveve_test {

/// A test that holds the interpreter lock for its whole body.
class PythonTest : public ::testing::Test
{
protected:
    void SetUp() override { mGil = new tavrix2::python::GILSafety(); }
    void TearDown() override
    {
        PyErr_Clear();
        delete mGil;
        mGil = nullptr;
    }

    /// Runs Python source in a fresh namespace (with __builtins__) and returns it.
    boost::python::dict run(const std::string &code)
    {
        boost::python::dict ns;
        ns["__builtins__"] = boost::python::import("builtins");
        boost::python::exec(code.c_str(), ns, ns);
        return ns;
    }

private:
    tavrix2::python::GILSafety *mGil = nullptr;
};

inline std::string takePythonError();

/// A PythonTest whose Python code runs in one namespace kept for the test.
class PythonNamespaceTest : public PythonTest
{
protected:
    /// Makes the namespace by running `code` (the interpreter lock held).
    void makeNamespace(const std::string &code) { mNs.reset(new boost::python::dict(run(code))); }
    /// Empties the namespace first when `clear`: Python classes defined in it
    /// refer back to it, so the objects it holds go whatever the collector makes
    /// of the cycle.
    void dropNamespace(bool clear = false)
    {
        if (clear && mNs)
            mNs->clear();
        mNs.reset();
    }

    /// Runs `code` in the test's namespace; a Python error fails the test with its text.
    void py(const std::string &code)
    {
        try
        {
            boost::python::exec(code.c_str(), *mNs, *mNs);
        }
        catch (const boost::python::error_already_set &)
        {
            ADD_FAILURE() << takePythonError() << "\nin:\n" << code;
        }
    }

    /// The namespace of the test's Python code.
    boost::python::dict &ns() { return *mNs; }

private:
    std::unique_ptr<boost::python::dict> mNs;
};

/// The type name and message of the pending Python error ("" when none); clears it.
inline std::string takePythonError()
{
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    if (!type)
        return "";
    PyErr_NormalizeException(&type, &value, &tb);
    std::string text = reinterpret_cast<PyTypeObject *>(type)->tp_name;
    if (value)
    {
        PyObject *s = PyObject_Str(value);
        if (s)
        {
            text += ": ";
            text += PyUnicode_AsUTF8(s);
            Py_DECREF(s);
        }
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    PyErr_Clear();
    return text;
}

} // namespace roviveve_test
