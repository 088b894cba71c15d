/*
 * Makes the commission and rollover provider listeners subclassable from Python. The classes
 * registered here are the Impl types, and each of their methods forwards the call to the helper
 * from getHelper(). The helper declared with them implements the library's listener interface and
 * passes each notification to notify under a qualified Python method name. Registration wraps
 * every method in overridable.
 */
#include "K4V/K4VProviderListeners.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

void K4VCommissionProviderListenerImpl::onChangeCommissionProviderStatus(K4VCommissionStatus status)
{
    getHelper()->onChangeCommissionProviderStatus(status);
}

void K4VCommissionProviderListenerImpl::onNeedUpdateCommissions()
{
    getHelper()->onNeedUpdateCommissions();
}

void K4VRolloverProviderListenerImpl::onStatusChanged(K4VRolloverStatus status)
{
    getHelper()->onStatusChanged(status);
}

void initK4VCommissionProviderListener()
{
    using namespace boost::python;

    // The Python class and method names here are the same ones the helpers spell out in their
    // notify calls, so renaming one side means renaming the other.
    class_<K4VCommissionProviderListenerImpl, boost::shared_ptr<K4VCommissionProviderListenerImpl>,
           boost::noncopyable>("AK4VCommissionProviderListener",
                               "The abstract class provides the method signatures to process notifications "
                               "about commissions.")
        .def("on_change_commission_provider_status",
             overridable(&K4VCommissionProviderListenerImpl::onChangeCommissionProviderStatus),
             "Processes notifications about commission status changes.")
        .def("on_need_update_commissions", overridable(&K4VCommissionProviderListenerImpl::onNeedUpdateCommissions),
             "Processes notifications about commission updating. The commissions must be recalculated.");
}

void initK4VRolloverProviderListener()
{
    using namespace boost::python;

    // Held through boost::shared_ptr and noncopyable, like the commission listener.
    class_<K4VRolloverProviderListenerImpl, boost::shared_ptr<K4VRolloverProviderListenerImpl>,
           boost::noncopyable>("AK4VRolloverProviderListener",
                               "The abstract class provides the method signature to process notifications "
                               "about rollover updating.")
        .def("on_status_changed", overridable(&K4VRolloverProviderListenerImpl::onStatusChanged),
             "The method processes notifications about rollover status updating.");
}

} // namespace python
} // namespace tavrix2
