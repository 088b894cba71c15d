/*
 * Registers the open-trade row classes for Python: K4VTradeRow over IK4VTradeRow, and
 * K4VTradeTableRow derived from it. Only the library makes them; Python cannot construct either.
 */
#include <vantrel/IK4VTradeRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

void initK4VTradeRow()
{
    using namespace boost::python;

    register_ptr_to_python<boost::shared_ptr<IK4VTradeRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VTradeTableRow>>();

    class_<IK4VTradeRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VTradeRow",
        "The class provides access to open position information.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VTradeRow>);

    // Registered after K4VTradeRow, because Boost.Python needs a base class to be created first.
    class_<IK4VTradeTableRow, bases<IK4VTradeRow>, boost::noncopyable>(
        "K4VTradeTableRow",
        "The class provides access to the open position information and calculated fields.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VTradeTableRow>);
}

} // namespace python
} // namespace tavrix2
