// Module entry of roviveve.
//
// The interpreter calls PyInit_roviveve, which hands the module body
// init_module_roviveve to Boost.Python's module initialisation. The body turns
// user docstrings on and generated signatures off while the contents register,
// and calls init(). The registration functions, in a fixed order:
//
//   PyEval_InitThreads, initColumnsNames, initK4VEnums, initK4VSessionStatus,
//   initK4VTransport, initK4VTimeframe, initK4VRequest, initK4VResponse,
//   initK4VSession, initK4VSystemPropertiesListener, initK4VChartSessionStatus,
//   initK4VTable, initK4VResponseListener, initK4VLoginRules,
//   initK4VTradingSettingsProvider, initK4VPermissionChecker, initTimeConvert,
//   initPriceHistoryCommunicatorFactory, initTimeframeFactory,
//   initPriceHistoryCommunicatorRequest, initPriceHistoryCommunicatorResponse,
//   initPriceHistoryCommunicator, guardEnumValues, guardTexts, then
//   registerLateCallerExitHook.
//
// No registration function needs at registration time what a later one
// registers; all of them are declared in registration.h. They catch nothing: a
// Python error raised while registering reaches the body as error_already_set,
// is printed with its traceback and fails the import with that same error.
//
// What they register is Boost.Python's and the interpreter's for the whole
// process (converters, class objects, the exit hook), so each of them runs once
// a process: init() runs them into a namespace of the module's own that the
// process keeps (the contents), and then gives the module being imported every
// name of the contents. An import that failed (an interrupt while a module it
// needs loads, say) leaves the functions that completed done: the next import
// of the process goes on with the one that failed, and its module gets the same
// contents as after an undisturbed import.
//
// init() stands at the end of this file, after the body, so that the report of a
// failed registration keeps naming line 81 of this file, whatever init() grows
// to (a test checks it).

#include <Python.h>
#include <boost/python.hpp>

#include <iterator>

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

namespace {

void initThreads()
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
}

// The registration functions in their order. Each either completes or fails
// before it has registered anything (what may fail in one, an import, comes
// first in it), so that running the rest of them from the one that failed is
// running each of them once.
void (*const kRegistrations[])() = {
    initThreads,
    initColumnsNames,
    initK4VEnums,
    initK4VSessionStatus,
    initK4VTransport,
    initK4VTimeframe,
    initK4VRequest,
    initK4VResponse,
    initK4VSession,
    initK4VSystemPropertiesListener,
    initK4VChartSessionStatus,
    initK4VTable,
    initK4VResponseListener,
    initK4VLoginRules,
    initK4VTradingSettingsProvider,
    initK4VPermissionChecker,
    initTimeConvert,
    initPriceHistoryCommunicatorFactory,
    initTimeframeFactory,
    initPriceHistoryCommunicatorRequest,
    initPriceHistoryCommunicatorResponse,
    initPriceHistoryCommunicator,
    guardEnumValues,
    guardTexts,
    // Last: the interpreter stops the deferred-call worker at its exit. Adds
    // nothing to the contents.
    registerLateCallerExitHook,
};

// Kept for the process, under the interpreter lock: the namespace the
// registrations fill (a module named as this one, so that each class names it
// as its module), the names it had before them, and how many of them are done.
PyObject *gContents = nullptr;
PyObject *gOwnNames = nullptr;
size_t gRegistered = 0;

void registerOnce()
{
    if (!gContents)
    {
        boost::python::handle<> contents(PyModule_New("roviveve"));
        boost::python::handle<> ownNames(PyDict_Keys(PyModule_GetDict(contents.get())));
        gOwnNames = ownNames.release();
        gContents = contents.release();
    }
    const boost::python::object contents(boost::python::handle<>(boost::python::borrowed(gContents)));
    boost::python::scope inside(contents);
    for (; gRegistered < std::size(kRegistrations); ++gRegistered)
        kRegistrations[gRegistered]();
}

} // namespace

void init()
{
    registerOnce();
    // Every name the registrations gave the contents, into the module being
    // imported, in their order. A copy of the list: setting a name may run Python
    // code (the collector, or a scope's own __setattr__).
    boost::python::object module = boost::python::scope();
    boost::python::handle<> names(PyDict_Items(PyModule_GetDict(gContents)));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names.get()); ++i)
    {
        PyObject *item = PyList_GET_ITEM(names.get(), i);
        PyObject *name = PyTuple_GET_ITEM(item, 0);
        const int own = PySequence_Contains(gOwnNames, name);
        if (own < 0 || (!own && PyObject_SetAttr(module.ptr(), name, PyTuple_GET_ITEM(item, 1)) < 0))
            boost::python::throw_error_already_set();
    }
}
