// K4VLoginRules and K4VPermissionChecker.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VLoginRules.h>
#include <vantrel/IK4VPermissionChecker.h>
#include <vantrel/IK4VResponse.h>
#include <vantrel/IK4VTradingSettingsProvider.h>

#include "Utils/PythonPointer.h"
#include "registration.h"

namespace tavrix2 {
namespace python {

namespace {

// Backs get_table_refresh_response. The library call runs with the interpreter lock still held.
// Its response is wrapped by makePythonPointer with DefaultCustomDeleter<IK4VResponse> as the
// deleter, so it is disposed of only when the last Python reference to that shared pointer goes.
// Boost.Python converts the table argument from Python before this runs.
boost::shared_ptr<IK4VResponse> loginrules_getTableRefreshResponse(IK4VLoginRules &rules, K4VTable table)
{
    return makePythonPointer(rules.getTableRefreshResponse(table), &DefaultCustomDeleter<IK4VResponse>);
}

// Read by the system_properties_response property. Each read calls the library anew and builds a
// fresh shared pointer around what it returns. Nothing is cached here, so reading the property
// twice makes two calls to the library.
boost::shared_ptr<IK4VResponse> loginrules_getSystemPropertiesResponse(IK4VLoginRules &rules)
{
    return makePythonPointer(rules.getSystemPropertiesResponse(), &DefaultCustomDeleter<IK4VResponse>);
}

// The getter behind permission_checker. It is wrapped the same way, with the deleter typed for
// IK4VPermissionChecker, so the object that the K4VPermissionChecker methods below run on stays
// alive while Python holds a reference to it.
boost::shared_ptr<IK4VPermissionChecker> loginrules_getPermissionChecker(IK4VLoginRules &rules)
{
    return makePythonPointer(rules.getPermissionChecker(), &DefaultCustomDeleter<IK4VPermissionChecker>);
}

// The same pattern for trading_settings_provider. Handing the returned pointer to Python needs a
// registered converter for boost::shared_ptr<IK4VTradingSettingsProvider>, as
// register_ptr_to_python provides for the two classes in this file.
boost::shared_ptr<IK4VTradingSettingsProvider> loginrules_getTradingSettingsProvider(IK4VLoginRules &rules)
{
    return makePythonPointer(rules.getTradingSettingsProvider(), &DefaultCustomDeleter<IK4VTradingSettingsProvider>);
}

} // namespace

// Defines K4VLoginRules in the current module scope. Because the class is registered with no_init,
// Python cannot construct it: instances reach Python only as shared pointers returned by bound
// functions.
void initK4VLoginRules()
{
    using namespace boost::python;
    // Lets a boost::shared_ptr<IK4VLoginRules> returned by any bound function arrive in Python as
    // a K4VLoginRules object. That object holds the pointer, and with it the library object, until
    // Python drops it.
    register_ptr_to_python<boost::shared_ptr<IK4VLoginRules>>();
    // The methods and properties bind the library members or the helpers above directly. None of
    // them gives up the interpreter lock around its call, unlike the waiting calls of the event
    // queues. Each property has a getter only, so it is read-only from Python.
    class_<IK4VLoginRules, boost::noncopyable>(
        "K4VLoginRules", "Information about the rules used during the login in the currently established session.",
        no_init)
        .def("is_table_loaded_by_default", &IK4VLoginRules::isTableLoadedByDefault,
             "Checks whether the table was loaded during the login.")
        .def("get_table_refresh_response", &loginrules_getTableRefreshResponse,
             "Gets a response for the table refresh command automatically executed during the login.")
        .add_property("system_properties_response", &loginrules_getSystemPropertiesResponse,
                      "Gets a response for the system properties received during the login.")
        .add_property("permission_checker", &loginrules_getPermissionChecker,
                      "Gets an instance of the permission checker.")
        .add_property("trading_settings_provider", &loginrules_getTradingSettingsProvider,
                      "Gets an instance of the trading settings provider.");
}

// Defines K4VPermissionChecker with no constructor reachable from Python. Its instances come from
// shared pointers such as the one the permission_checker property of K4VLoginRules returns.
void initK4VPermissionChecker()
{
    using namespace boost::python;
    typedef IK4VPermissionChecker P;
    // Registered before the class so that the shared pointer made by
    // loginrules_getPermissionChecker converts to a K4VPermissionChecker object.
    register_ptr_to_python<boost::shared_ptr<P>>();
    // Each can_* method maps one to one onto a member of IK4VPermissionChecker. Boost.Python
    // converts the arguments and the result, and the interpreter lock stays held for the whole
    // call. The methods documented as reserved for future use are bound exactly like the others.
    class_<P, boost::noncopyable>("K4VPermissionChecker", "Checks permissions.", no_init)
        .def("can_create_market_open_order", &P::canCreateMarketOpenOrder,
             "Determines whether the user may create open market orders.")
        .def("can_change_market_open_order", &P::canChangeMarketOpenOrder,
             "Determines whether the user may change open market orders.")
        .def("can_delete_market_open_order", &P::canDeleteMarketOpenOrder,
             "Determines whether the user may delete an open market order.")
        .def("can_create_market_close_order", &P::canCreateMarketCloseOrder,
             "Determines whether the user may create close market orders.")
        .def("can_change_market_close_order", &P::canChangeMarketCloseOrder,
             "Determines whether the user may change close market orders.")
        .def("can_delete_market_close_order", &P::canDeleteMarketCloseOrder,
             "Determines whether the user may delete close market orders.")
        .def("can_create_entry_order", &P::canCreateEntryOrder, "Determines whether the user may create entry orders.")
        .def("can_change_entry_order", &P::canChangeEntryOrder, "Determines whether the user may change entry orders.")
        .def("can_delete_entry_order", &P::canDeleteEntryOrder, "Determines whether the user may delete entry orders.")
        .def("can_create_stop_limit_order", &P::canCreateStopLimitOrder,
             "Determines whether the user may create stop/limit orders.")
        .def("can_change_stop_limit_order", &P::canChangeStopLimitOrder,
             "Determines whether the user may change stop/limit orders.")
        .def("can_delete_stop_limit_order", &P::canDeleteStopLimitOrder,
             "Determines whether the user may delete stop/limit orders.")
        .def("can_request_quote", &P::canRequestQuote, "Determines whether the user may request a quote.")
        .def("can_accept_quote", &P::canAcceptQuote,
             "Determines whether the user may accept a quote provided by the dealer.")
        .def("can_delete_quote", &P::canDeleteQuote,
             "Determines whether the user may delete a quote provided by the dealer.")
        .def("can_create_oco", &P::canCreateOco, "Determines whether the user may create a new OCO order.")
        .def("can_create_oto", &P::canCreateOto, "Determines whether the user may create a new OTO order.")
        .def("can_join_to_new_contingency_group", &P::canJoinToNewContingencyGroup, "Reserved for future use.")
        .def("can_join_to_existing_contingency_group", &P::canJoinToExistingContingencyGroup,
             "Reserved for future use.")
        .def("can_remove_from_contingency_group", &P::canRemoveFromContingencyGroup,
             "Determines whether the user may remove an order from contingency group.")
        .def("can_change_offer_subscription", &P::canChangeOfferSubscription,
             "Determines whether the user may change the offer subscription.")
        .def("can_create_net_close_order", &P::canCreateNetCloseOrder,
             "Determines whether the user may create an order to close all positions for an instrument on an "
             "account.")
        .def("can_change_net_close_order", &P::canChangeNetCloseOrder,
             "Determines whether the user may change an order to close all positions for an instrument on an "
             "account.")
        .def("can_delete_net_close_order", &P::canDeleteNetCloseOrder,
             "Determines whether the user may delete an order to close all positions for an instrument on an "
             "account.")
        .def("can_create_net_stop_limit_order", &P::canCreateNetStopLimitOrder,
             "Determines whether the user may create net stop/limit orders.")
        .def("can_change_net_stop_limit_order", &P::canChangeNetStopLimitOrder,
             "Determines whether the user may change net stop/limit orders.")
        .def("can_delete_net_stop_limit_order", &P::canDeleteNetStopLimitOrder,
             "Determines whether the user may delete net stop/limit orders.")
        .def("can_use_dynamic_trailing_for_stop", &P::canUseDynamicTrailingForStop,
             "Determines whether the user may use trailing stop orders with a dynamic step.")
        .def("can_use_dynamic_trailing_for_limit", &P::canUseDynamicTrailingForLimit,
             "Determines whether the user may use trailing limit orders with a dynamic step.")
        .def("can_use_dynamic_trailing_for_entry_stop", &P::canUseDynamicTrailingForEntryStop,
             "Determines whether the user may use trailing entry stop and net stop orders with a dynamic step.")
        .def("can_use_dynamic_trailing_for_entry_limit", &P::canUseDynamicTrailingForEntryLimit,
             "Determines whether the user may use trailing entry limit and net limit orders with a dynamic step.")
        .def("can_use_fluctuate_trailing_for_stop", &P::canUseFluctuateTrailingForStop,
             "Determines whether the user may use trailing stop orders with a fixed step.")
        .def("can_use_fluctuate_trailing_for_limit", &P::canUseFluctuateTrailingForLimit,
             "Determines whether the user may use trailing limit orders with a fixed step.")
        .def("can_use_fluctuate_trailing_for_entry_stop", &P::canUseFluctuateTrailingForEntryStop,
             "Determines whether the user may use trailing entry stop and net stop orders with a fixed step.")
        .def("can_use_fluctuate_trailing_for_entry_limit", &P::canUseFluctuateTrailingForEntryLimit,
             "Determines whether the user may use trailing entry limit and net limit orders with a fixed step.");
}

} // namespace python
} // namespace tavrix2
