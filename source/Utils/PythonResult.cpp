/*
 * Registers a to-Python conversion for PythonResult that hands its pointer over unchanged, so a
 * bound function's new reference, or null with the error set, goes straight to Python.
 */
#include "Utils/PythonResult.h"

#include <boost/python/converter/registry.hpp>
#include <boost/python/to_python_converter.hpp>
#include <boost/python/type_id.hpp>

namespace tavrix2 {
namespace python {

namespace {

struct PythonResultToPython
{
    // No increment here: the new reference the result carries becomes the caller's.
    static PyObject *convert(const PythonResult &result) { return result.value; }
};

} // namespace

void registerPythonResult()
{
    const boost::python::converter::registration *known =
        boost::python::converter::registry::query(boost::python::type_id<PythonResult>());
    // Returning early lets registration run any number of times without adding a second converter.
    if (known && known->m_to_python)
        return;
    boost::python::to_python_converter<PythonResult, PythonResultToPython>();
}

} // namespace python
} // namespace tavrix2
