/*
 * Registers the order row classes for Python: K4VOrderRow over IK4VOrderRow, and K4VOrderTableRow
 * derived from it. Only the library makes them.
 */
#include <vantrel/IK4VOrderRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

void initK4VOrderRow()
{
    using namespace boost::python;

    register_ptr_to_python<boost::shared_ptr<IK4VOrderRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VOrderTableRow>>();

    // Python calls __getattr__ only for names its normal lookup does not find, so this serves
    // every name the class does not define.
    class_<IK4VOrderRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VOrderRow",
        "The class provides access to order information.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VOrderRow>);

    class_<IK4VOrderTableRow, bases<IK4VOrderRow>, boost::noncopyable>(
        "K4VOrderTableRow",
        "The class provides access to the order information and calculated fields.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VOrderTableRow>);
}

} // namespace python
} // namespace tavrix2
