// Module entry of roviveve.
//
// The interpreter calls PyInit_roviveve, which hands the module body
// init_module_roviveve to Boost.Python's module initialisation. The body turns
// user docstrings on and generated signatures off while the contents register,
// and calls init(), which runs the registration functions in a fixed order:
//
//   PyEval_InitThreads, initColumnsNames, initK4VEnums, initK4VSessionStatus,
//   initK4VTransport, initK4VTimeframe, initK4VRequest, initK4VResponse,
//   initK4VSession, initK4VSystemPropertiesListener, initK4VChartSessionStatus,
//   initK4VTable, initK4VResponseListener, initK4VLoginRules,
//   initK4VTradingSettingsProvider, initK4VPermissionChecker, initTimeConvert,
//   initPriceHistoryCommunicatorFactory, initTimeframeFactory,
//   initPriceHistoryCommunicatorRequest, initPriceHistoryCommunicatorResponse,
//   initPriceHistoryCommunicator, then guardEnumValues and guardTexts.
//
// No registration function needs at registration time what a later one
// registers; all of them are declared in registration.h. They catch nothing: a
// Python error raised while registering reaches the body as error_already_set,
// is printed with its traceback and fails the import with that same error.
//
// init() stands at the end of this file, after the body, so that the report of a
// failed registration keeps naming line 58 of this file, whatever init() grows
// to (a test checks it).

#include <Python.h>
#include <boost/python.hpp>

#include "registration.h"
#include "Utils/Util.h"


using namespace tavrix2::python;

void init();
void init_module_roviveve();

extern "C" __attribute__((visibility("default"))) PyObject *PyInit_roviveve()
{
    static PyModuleDef_Base initial_m_base = PyModuleDef_HEAD_INIT;
    static PyMethodDef initial_methods[] = {{nullptr, nullptr, 0, nullptr}};
    static PyModuleDef moduledef = {
        initial_m_base, "roviveve", nullptr, -1, initial_methods,
        nullptr,        nullptr,    nullptr, nullptr,
    };
    return initModule(moduledef, init_module_roviveve);
}

void init_module_roviveve()
{
    boost::python::docstring_options docstrings(true, false);
    bool failed = false;
    try
    {
        init();
    }
    catch (const boost::python::error_already_set &)
    {
        failed = true;
    }
    if (failed)
    {
        // Reported after the catch block, as the report runs Python code; an
        // interrupt (Ctrl-C while a module loads) is no failure of the module's
        // and is not reported. Then left with the error: initModule turns it
        // into the failure of the import with this very error (not a
        // SystemError).
        if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt))
            processError("init_module_roviveve", __FILE__, __LINE__);
        boost::python::throw_error_already_set();
    }
}

void init()
{
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    // A no-op since Python 3.9 (the lock always exists); kept first on purpose.
    PyEval_InitThreads();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    initColumnsNames();
    initK4VEnums();
    initK4VSessionStatus();
    initK4VTransport();
    initK4VTimeframe();
    initK4VRequest();
    initK4VResponse();
    initK4VSession();
    initK4VSystemPropertiesListener();
    initK4VChartSessionStatus();
    initK4VTable();
    initK4VResponseListener();
    initK4VLoginRules();
    initK4VTradingSettingsProvider();
    initK4VPermissionChecker();
    initTimeConvert();
    initPriceHistoryCommunicatorFactory();
    initTimeframeFactory();
    initPriceHistoryCommunicatorRequest();
    initPriceHistoryCommunicatorResponse();
    initPriceHistoryCommunicator();
    guardEnumValues();
    guardTexts();

    // Last: the interpreter stops the deferred-call worker at its exit. Adds
    // nothing to the module's namespace.
    registerLateCallerExitHook();
}
