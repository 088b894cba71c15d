/*
 * Registers the closed-trade row classes for Python: K4VClosedTradeRow over IK4VClosedTradeRow,
 * and K4VClosedTradeTableRow derived from it. Only the library makes them; Python cannot construct
 * either.
 */
#include <vantrel/IK4VClosedTradeRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

void initK4VClosedTradeRow()
{
    using namespace boost::python;

    // Lets library calls that return shared pointers to these rows give Python objects of the
    // classes below.
    register_ptr_to_python<boost::shared_ptr<IK4VClosedTradeRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VClosedTradeTableRow>>();

    class_<IK4VClosedTradeRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VClosedTradeRow",
        "The class provides access to information about a position closed during the current trading day.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VClosedTradeRow>);

    class_<IK4VClosedTradeTableRow, bases<IK4VClosedTradeRow>, boost::noncopyable>(
        "K4VClosedTradeTableRow",
        "The class provides access to the closed position information.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VClosedTradeTableRow>);
}

} // namespace python
} // namespace tavrix2
