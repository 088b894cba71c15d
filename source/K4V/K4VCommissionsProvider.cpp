// The commissions provider, its commission descriptions and their collection.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VCommissionsProvider.h>
#include <vantrel/IK4VOfferRow.h>

#include "K4V/K4VProviderListeners.h"
#include "Utils/AutoRelease.h"
#include "Utils/CallPolicies.h"
#include "Utils/K4VObjectIteratorContainer.h"
#include "registration.h"

namespace bp = boost::python;

namespace tavrix2 {
namespace python {

namespace {

// Wraps the library's commission-description collection for Python, reading elements and the count
// through defaultGetter and defaultSize. It is bound below as K4VCommissionDescriptionsCollection.
typedef K4VObjectIteratorContainer<IK4VCommissionDescriptionsCollection,
                                   &defaultGetter<IK4VCommissionDescriptionsCollection>,
                                   &defaultSize<IK4VCommissionDescriptionsCollection>>
    K4VCommissionDescriptionsContainer;

/// A new collection object holding the only reference to the library's
/// collection; null (None) when the library gives none.
K4VCommissionDescriptionsContainer *getCommissionDescriptions(IK4VCommissionsProvider &provider,
                                                              const char *first, const char *second)
{
    AutoRelease<IK4VCommissionDescriptionsCollection> collection(
        provider.getCommissionDescriptions(first, second));
    // When the library gives no collection, nullptr is returned, and the manage_new_object policy
    // turns it into None.
    if (!collection)
        return nullptr;
    // Each call builds a new container. The manage_new_object policy on
    // get_commission_descriptions hands it to Python, which deletes it when its Python object
    // dies.
    return new K4VCommissionDescriptionsContainer(collection.get());
}

// Tag type for incref_arg_value_policy and decref_arg_value_policy on subscribe and unsubscribe.
// Its Owner names IK4VCommissionsProvider, the same type that registerSubscriptionOwner registers
// below.
struct CommissionsSubscription
{
    typedef IK4VCommissionsProvider Owner;
};

void commissionsProvider_subscribe(IK4VCommissionsProvider &provider, K4VCommissionProviderListenerImpl &listener)
{
    // The listener is started before the provider is handed its helper.
    listener.startWork();
    provider.subscribe(listener.getHelper());
}

void commissionsProvider_unsubscribe(IK4VCommissionsProvider &provider, K4VCommissionProviderListenerImpl &listener)
{
    // This reverses the order used in subscribe: the listener's work ends first, and then the
    // provider drops its helper.
    listener.endWork();
    provider.unsubscribe(listener.getHelper());
}

} // namespace

void initK4VCommissionsProvider()
{
    // Registers the listener class that subscribe and unsubscribe take as their argument.
    initK4VCommissionProviderListener();

    registerSubscriptionOwner<IK4VCommissionsProvider>();
    // Lets boost::shared_ptr values of these two types convert to the Python classes bound below.
    bp::register_ptr_to_python<boost::shared_ptr<IK4VCommissionDescription>>();
    bp::register_ptr_to_python<boost::shared_ptr<K4VCommissionDescriptionsContainer>>();

    // With no_init, Python cannot construct a provider and only receives one. Each calc_ method is
    // bound straight to the library method, so its arguments and result convert as the library
    // declares them.
    bp::class_<IK4VCommissionsProvider, boost::noncopyable>("K4VCommissionsProvider", "Checks commissions.",
                                                            bp::no_init)
        .def("get_commission_descriptions", &getCommissionDescriptions,
             bp::return_value_policy<bp::manage_new_object>(), "Gets the commission description.")
        .add_property("status", &IK4VCommissionsProvider::getStatus, "Gets the commission status.")
        .def("subscribe", &commissionsProvider_subscribe, incref_arg_value_policy<1, CommissionsSubscription>(), "Subscribes to commission updates.")
        .def("unsubscribe", &commissionsProvider_unsubscribe, decref_arg_value_policy<1, CommissionsSubscription>(),
             "Unsubscribes from commission updates.")
        .def("calc_open_commission", &IK4VCommissionsProvider::calcOpenCommission,
             "Calculates the commission incurred on opening a position with specified parameters.")
        .def("calc_close_commission", &IK4VCommissionsProvider::calcCloseCommission,
             "Calculates the commission incurred on closing a position with specified parameters.")
        .def("calc_total_commission", &IK4VCommissionsProvider::calcTotalCommission,
             "Calculates the commission incurred both on opening and closing a position with specified "
             "parameters.");

    bp::class_<IK4VCommissionDescription, boost::noncopyable>("K4VCommissionDescription",
                                                              "A trading commissions descriptor.", bp::no_init)
        .add_property("stage", &IK4VCommissionDescription::getStage, "Gets the commission action.")
        .add_property("unit_type", &IK4VCommissionDescription::getUnitType, "Gets the commission unit type.")
        .add_property("commission_value", &IK4VCommissionDescription::getCommissionValue,
                      "Gets the commission value.")
        .add_property("min_commission", &IK4VCommissionDescription::getMinCommission,
                      "Gets the minimum commission value.");

    // size and __len__ share one method, so len(collection) equals collection.size.
    bp::class_<K4VCommissionDescriptionsContainer, boost::noncopyable>(
        "K4VCommissionDescriptionsCollection", "A collection of commission descriptors.", bp::no_init)
        .add_property("size", &K4VCommissionDescriptionsContainer::size, "Gets the number of commission descriptors.")
        .def("__len__", &K4VCommissionDescriptionsContainer::size, "Reserved for future use.")
        .def("get", &K4VCommissionDescriptionsContainer::get, "Gets the commission descriptor by its index.")
        .def("__iter__", &K4VCommissionDescriptionsContainer::iter);
}

} // namespace python
} // namespace tavrix2
