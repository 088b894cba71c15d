#include "Utils/ErrUtils.h"

#include <boost/python.hpp>

#include "strings.h"

namespace tavrix2 {
namespace python {

void raisePureVirtualMethodCalledError(const char *name)
{
    std::string text = Strings::getErrorPureVirtualMethodCalled(name);
    PyErr_SetString(PyExc_Exception, text.c_str());
    boost::python::throw_error_already_set();
    throw boost::python::error_already_set(); // not reached
}

} // namespace python
} // namespace tavrix2
