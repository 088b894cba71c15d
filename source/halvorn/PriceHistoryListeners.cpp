/*
 * Forwards each callback of the two Python-facing listener classes to the helper that getHelper()
 * returns, and registers those classes with Boost.Python under the names
 * APriceHistoryCommunicatorListener and APriceHistoryCommunicatorStatusListener. The helpers are
 * declared in the matching header. Each exposed method goes through overridable, so a Python
 * subclass can replace it.
 */
#include "halvorn/PriceHistoryListeners.h"

#include <boost/python.hpp>

#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

void PriceHistoryCommunicatorListenerImpl::onRequestCompleted(halvorn::IPriceHistoryCommunicatorRequest *request,
                                                              halvorn::IPriceHistoryCommunicatorResponse *response)
{
    // Only forwards; the helper's method of the same name turns the pointers into Python arguments
    // and reaches the override.
    getHelper()->onRequestCompleted(request, response);
}

void PriceHistoryCommunicatorListenerImpl::onRequestFailed(halvorn::IPriceHistoryCommunicatorRequest *request,
                                                           halvorn::IError *error)
{
    // The error goes to the helper as it arrived, with the request, so the override can tell which
    // request failed.
    getHelper()->onRequestFailed(request, error);
}

void PriceHistoryCommunicatorListenerImpl::onRequestCancelled(halvorn::IPriceHistoryCommunicatorRequest *request)
{
    // A cancellation has only the request to pass on.
    getHelper()->onRequestCancelled(request);
}

void PriceHistoryCommunicatorStatusListenerImpl::onCommunicatorStatusChanged(bool ready)
{
    // The flag reaches the helper unchanged; the helper passes it to Python as a plain bool.
    getHelper()->onCommunicatorStatusChanged(ready);
}

void PriceHistoryCommunicatorStatusListenerImpl::onCommunicatorInitFailed(halvorn::IError *error)
{
    // The helper wraps the error before calling the Python override.
    getHelper()->onCommunicatorInitFailed(error);
}

void initPriceHistoryCommunicatorListener()
{
    using namespace boost::python;
    // No no_init is given, so Boost.Python adds a default __init__; Python code can build and
    // subclass the listener. noncopyable keeps Boost.Python from registering a by-value converter,
    // which a listener tied to a helper would not support.
    class_<PriceHistoryCommunicatorListenerImpl, boost::noncopyable>("APriceHistoryCommunicatorListener",
                                                                    "Reserved for future use.")
        .def("on_request_completed", overridable(&PriceHistoryCommunicatorListenerImpl::onRequestCompleted),
             "Reserved for future use.")
        .def("on_request_failed", overridable(&PriceHistoryCommunicatorListenerImpl::onRequestFailed),
             "Reserved for future use.")
        .def("on_request_cancelled", overridable(&PriceHistoryCommunicatorListenerImpl::onRequestCancelled),
             "Reserved for future use.");
}

void initPriceHistoryCommunicatorStatusListener()
{
    using namespace boost::python;
    // Registered the same way as the request listener, so Python can construct and subclass it.
    class_<PriceHistoryCommunicatorStatusListenerImpl, boost::noncopyable>("APriceHistoryCommunicatorStatusListener",
                                                                          "Reserved for future use.")
        .def("on_communicator_status_changed",
             overridable(&PriceHistoryCommunicatorStatusListenerImpl::onCommunicatorStatusChanged),
             "Reserved for future use.")
        .def("on_communicator_init_failed",
             overridable(&PriceHistoryCommunicatorStatusListenerImpl::onCommunicatorInitFailed),
             "Reserved for future use.");
}

} // namespace python
} // namespace tavrix2
