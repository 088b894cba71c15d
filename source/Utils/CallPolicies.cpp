#include "Utils/CallPolicies.h"

#include "strings.h"

namespace tavrix2 {
namespace python {
namespace detail {

bool checkListenerArgument(PyObject *args, int position)
{
    if (position < 0 || PyTuple_GET_SIZE(args) <= position)
    {
        PyErr_SetString(PyExc_IndexError, Strings::getErrorIndexOutOfBounds().c_str());
        return false;
    }
    if (PyTuple_GET_ITEM(args, position) == Py_None)
    {
        PyErr_SetString(PyExc_TypeError, "listener must not be None");
        return false;
    }
    return true;
}

} // namespace detail
} // namespace python
} // namespace tavrix2
