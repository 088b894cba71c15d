// The rollover provider.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VRolloverProvider.h>

#include "K4V/K4VProviderListeners.h"
#include "Utils/CallPolicies.h"
#include "Utils/Util.h"
#include "registration.h"

namespace bp = boost::python;

namespace tavrix2 {
namespace python {

namespace {

struct RolloverSubscription
{
    typedef IK4VRolloverProvider Owner;
};

void rolloverProvider_subscribe(IK4VRolloverProvider &provider, K4VRolloverProviderListenerImpl &listener)
{
    listener.startWork();
    provider.subscribe(listener.getHelper());
}

/// The listener's helper has no reference count: the library's unsubscribe
/// waits until no notification of it runs, which needs the interpreter lock
/// given up (a notification takes it).
void rolloverProvider_unsubscribe(IK4VRolloverProvider &provider, K4VRolloverProviderListenerImpl &listener)
{
    listener.endWork();
    IK4VRolloverProviderListener *helper = listener.getHelper();
    WGILSafety unlocked;
    provider.unsubscribe(helper);
}

} // namespace

void initK4VRolloverProvider()
{
    initK4VRolloverProviderListener();

    bp::register_ptr_to_python<boost::shared_ptr<IK4VRolloverProvider>>();

    bp::class_<IK4VRolloverProvider, boost::noncopyable>(
        "K4VRolloverProvider", "The class is used for obtaining the information about rollovers.", bp::no_init)
        .def("get_rollover_buy", &IK4VRolloverProvider::getRolloverBuy,
             "The method is used to get the value of Rollover Buy with specified parameters.")
        .def("get_rollover_sell", &IK4VRolloverProvider::getRolloverSell,
             "The method is used to get the value of Rollover Sell with specified parameters.")
        .add_property("status", &IK4VRolloverProvider::getStatus,
                      "The method is used to get the current status of a rollover.")
        .def("subscribe", &rolloverProvider_subscribe, incref_arg_value_policy<1, RolloverSubscription>(),
             "The method is used for subscribing to rollover updating.")
        .def("unsubscribe", &rolloverProvider_unsubscribe, decref_arg_value_policy<1, RolloverSubscription>(),
             "The method is used for unsubscribing from rollover updating.")
        .def("refresh_rollover_profiles", &IK4VRolloverProvider::refreshRolloverProfiles,
             "The method is used to refresh rollover profiles.");
}

} // namespace python
} // namespace tavrix2
