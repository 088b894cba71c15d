/*
 * Registers the account row classes for Python: K4VAccountRow over IK4VAccountRow, and
 * K4VAccountTableRow derived from it. Only the library makes them; Python cannot construct either.
 */
#include <vantrel/IK4VAccountRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

void initK4VAccountRow()
{
    using namespace boost::python;

    register_ptr_to_python<boost::shared_ptr<IK4VAccountRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VAccountTableRow>>();

    class_<IK4VAccountRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VAccountRow",
        "The class provides access to account information.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VAccountRow>);

    // Registered after K4VAccountRow, because Boost.Python needs a base class to be created first.
    class_<IK4VAccountTableRow, bases<IK4VAccountRow>, boost::noncopyable>(
        "K4VAccountTableRow",
        "The class provides access to the account information and calculated fields.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VAccountTableRow>);
}

} // namespace python
} // namespace tavrix2
