#pragma once

// What the tests of rows and columns share: a test that holds the interpreter
// lock, runs Python code in a namespace of its own (the module as `r`) and checks
// at its end that every row, column and column collection it made was given back.

#include <Python.h>
#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "../../standin/vantrel/rows/Rows.h"
#include "PythonTest.h"
#include "RowsLedger.h"
#include "Utils/PythonPointer.h"

namespace roviveve_test {

// Python helpers of the row tests.
const char *const kRowsHelpers = R"(
import datetime
import gc

def raised(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__ + ': ' + str(e)
    return 'no error'

def ole_to_datetime(ole):
    return datetime.datetime(1899, 12, 30) + datetime.timedelta(seconds=round(ole * 86400))
)";

class RowsTest : public PythonTest
{
protected:
    typedef standin::rows::LiveKind LiveKind;

    void SetUp() override
    {
        PythonTest::SetUp();
        mLedger = RowsLedgerMark();
        mNs.emplace();
        ns()["__builtins__"] = boost::python::import("builtins");
        ns()["r"] = boost::python::import("roviveve");
        exec(kRowsHelpers);
    }

    void TearDown() override
    {
        mNs.reset();
        PyGC_Collect();
        mLedger.expectUnchanged();
        PythonTest::TearDown();
    }

    /// A Python object of the class registered for I, owning the reference of `row`.
    template <class I>
    static boost::python::object wrap(I *row)
    {
        return tavrix2::python::makePythonObject<I>(row, &tavrix2::python::DefaultCustomDeleter<I>);
    }

    /// Runs Python source in `ns`; a Python error fails the test with its text.
    void exec(const std::string &code)
    {
        try
        {
            boost::python::exec(code.c_str(), ns(), ns());
        }
        catch (const boost::python::error_already_set &)
        {
            ADD_FAILURE() << "Python error: " << takePythonError() << "\nin:\n" << code;
        }
    }

    /// Evaluates a Python expression in `ns` to its str(); a Python error gives
    /// "error: <type>: <text>".
    std::string eval(const std::string &expression)
    {
        try
        {
            boost::python::object value = boost::python::eval(expression.c_str(), ns(), ns());
            return boost::python::extract<std::string>(boost::python::str(value));
        }
        catch (const boost::python::error_already_set &)
        {
            return "error: " + takePythonError();
        }
    }

    boost::python::dict &ns() { return *mNs; }

private:
    RowsLedgerMark mLedger;
    std::optional<boost::python::dict> mNs;
};

} // namespace roviveve_test
