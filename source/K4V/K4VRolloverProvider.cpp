// The rollover provider.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <set>
#include <utility>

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

/// A rollover provider keeps its listeners as plain pointers (their interface has
/// no reference count). In its place this book holds one reference on a listener's
/// helper for each provider that has it, from subscribe to unsubscribe, so the
/// helper outlives its Python listener while any provider may still call it (a
/// listener released after the last reference its subscriptions kept alive, while
/// another provider still has it, then finds a detached helper, not freed memory).
/// Used only with the interpreter lock held.
class ProviderHolds
{
public:
    static void hold(IK4VRolloverProvider *provider, K4VRolloverProviderListenerHelper *helper)
    {
        if (held().insert(std::make_pair(provider, helper)).second)
            helper->addRef();
    }

    static void drop(IK4VRolloverProvider *provider, K4VRolloverProviderListenerHelper *helper)
    {
        if (held().erase(std::make_pair(provider, helper)) != 0)
            helper->release();
    }

private:
    static std::set<std::pair<IK4VRolloverProvider *, K4VRolloverProviderListenerHelper *>> &held()
    {
        static std::set<std::pair<IK4VRolloverProvider *, K4VRolloverProviderListenerHelper *>> book;
        return book;
    }
};

void rolloverProvider_subscribe(IK4VRolloverProvider &provider, K4VRolloverProviderListenerImpl &listener)
{
    listener.startWork();
    provider.subscribe(listener.getHelper());
    ProviderHolds::hold(&provider, listener.getHelper());
}

/// The library's unsubscribe waits until no notification of the listener runs,
/// which needs the interpreter lock given up (a notification takes it). Once the
/// interpreter's exit has begun, a notification may never end (its thread ended
/// or kept where it stood): the library is not asked then, and the listener
/// stays subscribed with its helper held; the closed gate lets nothing through.
void rolloverProvider_unsubscribe(IK4VRolloverProvider &provider, K4VRolloverProviderListenerImpl &listener)
{
    listener.endWork();
    if (InterpreterExit::begun())
        return;
    K4VRolloverProviderListenerHelper *helper = listener.getHelper();
    {
        WGILSafety unlocked;
        provider.unsubscribe(helper);
    }
    ProviderHolds::drop(&provider, helper);
}

} // namespace

void initK4VRolloverProvider()
{
    initK4VRolloverProviderListener();

    registerSubscriptionOwner<IK4VRolloverProvider>();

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
