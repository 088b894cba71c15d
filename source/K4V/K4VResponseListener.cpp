/*
 * Passes the library's response notifications on to Python. Each override of
 * K4VResponseListenerImpl forwards its arguments unchanged to the helper from getHelper(), and the
 * helper's own overrides hand them to notify under the Python method's name, with a response that
 * holds its own reference. initK4VResponseListener exposes the class to Python as the abstract
 * AK4VResponseListener, held by boost::shared_ptr, with each method wrapped by overridable.
 */
#include "K4V/K4VResponseListener.h"

#include <boost/python.hpp>

#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

void K4VResponseListenerImpl::onRequestCompleted(const char *requestId, IK4VResponse *response)
{
    // These three methods do nothing of their own: the helper decides what reaches Python and in
    // what form.
    getHelper()->onRequestCompleted(requestId, response);
}

void K4VResponseListenerImpl::onRequestFailed(const char *requestId, const char *error)
{
    getHelper()->onRequestFailed(requestId, error);
}

void K4VResponseListenerImpl::onTablesUpdates(IK4VResponse *response)
{
    getHelper()->onTablesUpdates(response);
}

void initK4VResponseListener()
{
    using namespace boost::python;

    class_<K4VResponseListenerImpl, boost::shared_ptr<K4VResponseListenerImpl>, boost::noncopyable>(
        "AK4VResponseListener",
        "The abstract class provides the method signatures to process notifications about request "
        "completions, request failures and tables updates.")
        .def("on_request_completed", overridable(&K4VResponseListenerImpl::onRequestCompleted),
             "Processes a notification about the successful request completion.")
        .def("on_request_failed", overridable(&K4VResponseListenerImpl::onRequestFailed),
             "Processes notification about a request failure.")
        .def("on_tables_updates", overridable(&K4VResponseListenerImpl::onTablesUpdates),
             "Processes notifications about tables updates.");
}

} // namespace python
} // namespace tavrix2
