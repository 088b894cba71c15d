// GoogleTest entry for the C++ tests: embeds the interpreter with the module
// registered as a built-in, then runs the tests with the interpreter lock released
// (each test takes it where it needs it, like a library thread would).

#include <Python.h>
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" PyObject *PyInit_roviveve();

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The stand-in's prices hold still: the tests check exact prices.
    setenv("STANDIN_PRICES", "manual", 1);
    // ... and the server clock stands on a Wednesday afternoon, when the market
    // trades, whatever the day the tests run.
    setenv("STANDIN_SERVER_TIME", "2024-06-05 15:20:00", 0);
    PyImport_AppendInittab("roviveve", PyInit_roviveve);
    Py_InitializeEx(0);
    PyThreadState *mainState = PyEval_SaveThread();
    int result = RUN_ALL_TESTS();
    PyEval_RestoreThread(mainState);
    Py_FinalizeEx();
    return result;
}
