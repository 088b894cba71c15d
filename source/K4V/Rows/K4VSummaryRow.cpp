/*
 * Registers the summary row classes for Python: K4VSummaryRow over IK4VSummaryRow, and
 * K4VSummaryTableRow derived from it. Only the library makes them; Python cannot construct either.
 */
#include <vantrel/IK4VSummaryRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

void initK4VSummaryRow()
{
    using namespace boost::python;

    register_ptr_to_python<boost::shared_ptr<IK4VSummaryRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VSummaryTableRow>>();

    class_<IK4VSummaryRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VSummaryRow",
        "Summary information about a particular traded instrument in a response object.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VSummaryRow>);

    // Registered after K4VSummaryRow, because Boost.Python needs a base class to be created first.
    class_<IK4VSummaryTableRow, bases<IK4VSummaryRow>, boost::noncopyable>(
        "K4VSummaryTableRow",
        "The class provides access to the summary information of the instrument traded.",
        no_init)
        .def("__getattr__", &K4VRow_getattr<IK4VSummaryTableRow>);
}

} // namespace python
} // namespace tavrix2
