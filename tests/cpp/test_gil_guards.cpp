// The scoped guards of the interpreter lock: GILSafety nests and takes the lock
// wherever it is not held; WGILSafety gives it up and takes it back.

#include <Python.h>
#include <gtest/gtest.h>

#include <thread>

#include "PythonTest.h"
#include "Utils/Util.h"

using namespace tavrix2::python;

namespace {

class GILGuards : public roviveve_test::PythonTest
{
};

TEST_F(GILGuards, InnerGILSafetyEndsWithoutReleasingTheOuterLock)
{
    {
        GILSafety inner;
        {
            GILSafety innermost;
            EXPECT_EQ(PyGILState_Check(), 1);
        }
        EXPECT_EQ(PyGILState_Check(), 1);
    }
    EXPECT_EQ(PyGILState_Check(), 1);
}

TEST_F(GILGuards, GILSafetyInsideAReleasedRegionHoldsTheLockForItsScopeOnly)
{
    {
        WGILSafety unlocked;
        EXPECT_EQ(PyGILState_Check(), 0);
        {
            GILSafety gil;
            EXPECT_EQ(PyGILState_Check(), 1);
            // Python runs inside it.
            EXPECT_EQ(PyRun_SimpleString("assert 6 * 7 == 42\n"), 0);
        }
        EXPECT_EQ(PyGILState_Check(), 0);
    }
    EXPECT_EQ(PyGILState_Check(), 1);
}

TEST_F(GILGuards, GILSafetyOnAThreadPythonHasNeverSeenRunsPythonAndLetsGo)
{
    int holdsInside = -1;
    int ranPython = -1;
    int holdsAfter = -1;
    {
        WGILSafety unlocked; // the library thread below needs the lock
        std::thread library([&] {
            {
                GILSafety gil;
                holdsInside = PyGILState_Check();
                ranPython = PyRun_SimpleString("import threading\nthreading.current_thread()\n");
            }
            holdsAfter = PyGILState_Check();
        });
        library.join();
    }
    EXPECT_EQ(holdsInside, 1);
    EXPECT_EQ(ranPython, 0);
    EXPECT_EQ(holdsAfter, 0);
}

} // namespace
