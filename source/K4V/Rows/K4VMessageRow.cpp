/*
 * Registers the message row classes for Python: K4VMessageRow over IK4VMessageRow, and
 * K4VMessageTableRow derived from it. Only the library makes them; Python cannot construct either.
 */
#include <vantrel/IK4VMessageRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

void initK4VMessageRow()
{
    using namespace boost::python;

    register_ptr_to_python<boost::shared_ptr<IK4VMessageRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VMessageTableRow>>();

    class_<IK4VMessageRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VMessageRow",
        "The class provides access to a message which is intended for the user.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VMessageRow>);

    // Registered after K4VMessageRow, because Boost.Python needs a base class to be created first.
    class_<IK4VMessageTableRow, bases<IK4VMessageRow>, boost::noncopyable>(
        "K4VMessageTableRow",
        "The class provides access to the message information.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VMessageTableRow>);
}

} // namespace python
} // namespace tavrix2
