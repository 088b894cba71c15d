// K4VSession and the trading-session descriptors.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include <vantrel/IK4VCommissionsProvider.h>
#include <vantrel/IK4VLoginRules.h>
#include <vantrel/IK4VRequestFactory.h>
#include <vantrel/IK4VRolloverProvider.h>
#include <vantrel/IK4VResponseReaderFactory.h>
#include <vantrel/IK4VSession.h>
#include <vantrel/IK4VSessionDescriptor.h>
#include <vantrel/IK4VTableManager.h>
#include <vantrel/IK4VTimeConverter.h>

#include "K4V/BindingUtils.h"
#include "K4V/K4VChartSessionStatus.h"
#include "K4V/K4VRequest.h"
#include "K4V/K4VResponseListener.h"
#include "K4V/K4VSessionStatus.h"
#include "K4V/K4VSystemPropertiesListener.h"
#include "K4V/K4VTableListeners.h"
#include "K4V/Readers/K4VTimeConverter.h"
#include "Utils/AutoRelease.h"
#include "Utils/CallPolicies.h"
#include "Utils/K4VObjectIteratorContainer.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"
#include "registration.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

namespace bp = boost::python;

// Wraps the descriptor collection for Python with the default getter and size. initK4VSession
// binds its size to both "size" and __len__, get to "get", and iter to __iter__.
typedef K4VObjectIteratorContainer<IK4VSessionDescriptorCollection,
                                   defaultGetter<IK4VSessionDescriptorCollection>,
                                   defaultSize<IK4VSessionDescriptorCollection>>
    K4VSessionDescriptorContainer;

// Binding pairs of the subscribe members, for the reference policies.
struct SessionStatusSubscription
{
    // Each subscribe member and its unsubscribe take the same tag in their incref and decref
    // policies, both on argument 1, the listener. All four tags name IK4VSession as Owner.
    typedef IK4VSession Owner;
};
struct SystemPropertiesSubscription
{
    typedef IK4VSession Owner;
};
struct ChartSessionStatusSubscription
{
    typedef IK4VSession Owner;
};
struct ResponseSubscription
{
    typedef IK4VSession Owner;
};

// Maps a negative result of getReportURL to its message. The codes -1 through -9 each have their
// own text, and any other code, such as -10, falls to the unknown-error text. Callers pass only
// codes below zero.
std::string reportUrlMessage(int code)
{
    switch (code)
    {
    case -1:
        return Strings::getErrorReportUrlNotSupported();
    case -2:
        return Strings::getErrorReportUrlTooSmallBuffer();
    case -3:
        return Strings::getErrorReportUrlNotLogged();
    case -4:
        return Strings::getErrorReportUrlNoSession();
    case -5:
        return Strings::getErrorReportUrlNoMemory();
    case -6:
        return Strings::getErrorReportUrlSsoError();
    case -7:
        return Strings::getErrorReportUrlNoAuthId();
    case -8:
        return Strings::getErrorReportUrlNoSubId();
    case -9:
        return Strings::getErrorReportUrlNoAccId();
    default:
        return Strings::getUnknownError();
    }
}

// The same mapping for getToken, over -1 through -5; -6 or any other code gives the unknown-error
// text.
std::string tokenMessage(int code)
{
    switch (code)
    {
    case -1:
        return Strings::getErrorTokenNotSupported();
    case -2:
        return Strings::getErrorTokenTooSmallBuffer();
    case -3:
        return Strings::getErrorTokenNotLogged();
    case -4:
        return Strings::getErrorTokenNoSession();
    case -5:
        return Strings::getErrorTokenSsoError();
    default:
        return Strings::getUnknownError();
    }
}

/// The text a two-call protocol produced: at most the buffer's size.
boost::python::object takeText(const std::vector<char> &buffer, int length)
{
    // Clamps the second call's length to the buffer. With a 40-byte buffer, a length of 38 keeps
    // 38 bytes and a length of 45 keeps 40, so a library that reports more than it wrote cannot
    // make the copy read past the vector. A negative length never gets here, since both callers
    // raise first.
    const std::size_t size = static_cast<std::size_t>(length) < buffer.size() ? length : buffer.size();
    // optionalText receives only a C string, so the text ends at the first NUL among the kept
    // bytes, such as a terminator the library wrote inside the buffer; any bytes after it are
    // dropped.
    return optionalText(std::string(buffer.data(), size).c_str());
}

// --- members -----------------------------------------------------------------

K4VSessionDescriptorContainer *getTradingSessionDescriptors(IK4VSession &session)
{
    // When the function returns, the guard gives back the reference the session handed over; by
    // then the container has already been built over the collection.
    AutoRelease<IK4VSessionDescriptorCollection> collection(session.getTradingSessionDescriptors());
    // A session without descriptors yields a null pointer, which the manage_new_object policy
    // turns into None. Otherwise Python owns the new container and deletes it along with its
    // object.
    if (!collection)
        return nullptr;
    return new K4VSessionDescriptorContainer(collection.get());
}

// Wraps the rules in a shared_ptr that calls DefaultCustomDeleter when the last owner goes; each
// read of login_rules makes a new wrapper.
boost::shared_ptr<IK4VLoginRules> session_getLoginRules(IK4VSession &session)
{
    return makePythonPointer(session.getLoginRules(), &DefaultCustomDeleter<IK4VLoginRules>);
}

boost::shared_ptr<IK4VTimeConverter> session_getTimeConverter(IK4VSession &session)
{
    return makePythonPointer(session.getTimeConverter(), &DefaultCustomDeleter<IK4VTimeConverter>);
}

/// An object of the session (its table manager or a provider), handed out anew by
/// each read: the subscriptions made through it belong to the session's Python
/// object while that lives.
template <class T>
bp::object sessionChild(const bp::object &self, T *child)
{
    bp::object result = makePythonObject(child, &DefaultCustomDeleter<T>);
    // Links the child to self after it is wrapped, so the session's Python object is tied to the
    // very object the caller receives.
    subscriptionsBelongTo<T, IK4VSession>(result, self);
    return result;
}

bp::object session_getTableManager(const bp::object &self)
{
    // Members that make session children take self as an object rather than as IK4VSession&,
    // because sessionChild needs the Python object to link the child to. The extract raises
    // TypeError when self is not a K4VSession.
    IK4VSession &session = bp::extract<IK4VSession &>(self);
    return sessionChild(self, session.getTableManager());
}

bp::object session_getTableManagerByAccount(const bp::object &self, const char *account)
{
    IK4VSession &session = bp::extract<IK4VSession &>(self);
    return sessionChild(self, session.getTableManagerByAccount(account));
}

/// The listener is handed over without opening its gate (nothing closes it) and
/// without a reference policy: the session object keeps the listener given last
/// alive in an attribute of its own (useTableManager_policy).
void useTableManager(const bp::object &self, K4VTableManagerMode mode, K4VTableManagerListenerImpl &listener)
{
    IK4VSession &session = bp::extract<IK4VSession &>(self);
    // The listener gets the session object before the library gets its helper, so the session is
    // already set by the time the library holds the helper.
    listener.setSession(self);
    session.useTableManager(mode, listener.getHelper());
}

/// After the call: the session object's "__previos_table_listener" holds the
/// listener (argument 2); a failed assignment makes the call raise. A None
/// listener raises TypeError before anything happens.
struct useTableManager_policy : boost::python::default_call_policies
{
    // Runs before the call. Argument 2 is the listener (0 is the session, 1 the mode), and a false
    // result stops the call with the error the check set.
    template <class ArgumentPackage>
    static bool precall(const ArgumentPackage &args)
    {
        return detail::checkListenerArgument(args, 2);
    }

    template <class ArgumentPackage>
    static PyObject *postcall(const ArgumentPackage &args, PyObject *result)
    {
        // Each call overwrites the attribute, so the listener passed before loses the reference
        // this attribute kept on it, and only the last one stays alive through the session.
        if (PyObject_SetAttrString(PyTuple_GET_ITEM(args, 0), "__previos_table_listener",
                                   PyTuple_GET_ITEM(args, 2)) != 0)
        {
            // The C++ call has already run. Its result is dropped and null returned, so the error
            // from PyObject_SetAttrString reaches the caller.
            Py_XDECREF(result);
            return nullptr;
        }
        return default_call_policies::postcall(args, result);
    }
};

boost::shared_ptr<IK4VRequestFactory> getRequestFactory(IK4VSession &session)
{
    return makePythonPointer(session.getRequestFactory(), &DefaultCustomDeleter<IK4VRequestFactory>);
}

// Goes through sessionChild like the table managers, so subscriptions made on the provider stay
// linked to the session object.
bp::object session_getCommissionsProvider(const bp::object &self)
{
    IK4VSession &session = bp::extract<IK4VSession &>(self);
    return sessionChild(self, session.getCommissionsProvider());
}

bp::object session_getRolloverProvider(const bp::object &self)
{
    IK4VSession &session = bp::extract<IK4VSession &>(self);
    return sessionChild(self, session.getRolloverProvider());
}

/// The request goes without a new reference: the Python object keeps its own.
/// None is refused before anything reaches the library.
void session_sendRequest(IK4VSession &session, K4VRequestHelper *request)
{
    session.sendRequest(requestArgument(request));
}

boost::python::object session_getServerTime(IK4VSession &session)
{
    return oleToPythonDateTime(session.getServerTime());
}

void session_setPriceRefreshRate(IK4VSession &session, int rate)
{
    session.setPriceRefreshRate(rate);
}

boost::python::object session_getReportURL(IK4VSession &session, const char *account,
                                            const boost::python::object &from, const boost::python::object &to, const char *format, const char *language)
{
    // Both datetimes are converted once, before either call, and the same values go to both calls.
    const double fromDate = pythonDateTimeToOle(from, false);
    const double toDate = pythonDateTimeToOle(to, false);
    // The first call, with no buffer and size 0, asks only for the size needed. A negative result
    // is an error code, raised as AttributeError with the text reportUrlMessage gives; for
    // example, -3 gives the not-logged-in message.
    const int size = session.getReportURL(nullptr, 0, account, format, language, fromDate, toDate);
    if (size < 0)
        raiseError(PyExc_AttributeError, reportUrlMessage(size));
    // A size of 0 gives an empty vector, so the second call again gets a null buffer rather than
    // the address of no storage.
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    const int length = session.getReportURL(buffer.empty() ? nullptr : buffer.data(), size, account, format,
                                            language, fromDate, toDate);
    // The second call's result is checked on its own; a negative one raises just as the first
    // would.
    if (length < 0)
        raiseError(PyExc_AttributeError, reportUrlMessage(length));
    return takeText(buffer, length);
}

boost::python::object session_getToken(IK4VSession &session)
{
    // The same two-call protocol as the report URL: size first, then fill. Here -5 is the SSO
    // error, whereas for report URLs it is the memory error.
    const int size = session.getToken(nullptr, 0);
    if (size < 0)
        raiseError(PyExc_AttributeError, tokenMessage(size));
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    const int length = session.getToken(buffer.empty() ? nullptr : buffer.data(), size);
    if (length < 0)
        raiseError(PyExc_AttributeError, tokenMessage(length));
    return takeText(buffer, length);
}

void subscribeSessionStatus(IK4VSession &session, K4VSessionStatusImpl &listener)
{
    // The gate opens before the library gets the helper, so a notification that comes as soon as
    // the subscription exists is let through.
    listener.startWork();
    session.subscribeSessionStatus(listener.getHelper());
}

void unsubscribeSessionStatus(IK4VSession &session, K4VSessionStatusImpl &listener)
{
    // The gate closes before the library is asked to let go, so a notification that comes while
    // unsubscribing is not passed to Python. The library call runs with the interpreter lock still
    // held.
    listener.endWork();
    session.unsubscribeSessionStatus(listener.getHelper());
}

void subscribeResponse(IK4VSession &session, K4VResponseListenerImpl &listener)
{
    // Same order as subscribeSessionStatus: the gate opens first, then the library gets the
    // helper.
    listener.startWork();
    session.subscribeResponse(listener.getHelper());
}

void unsubscribeResponse(IK4VSession &session, K4VResponseListenerImpl &listener)
{
    // Same order as unsubscribeSessionStatus: the gate closes first, then the library lets go of
    // the helper.
    listener.endWork();
    session.unsubscribeResponse(listener.getHelper());
}

void subscribeSystemPropertiesChange(IK4VSession &session, K4VSystemPropertiesListenerImpl &listener)
{
    // Gate first, then the library, as for the other session subscriptions.
    listener.startWork();
    session.subscribeSystemPropertiesChange(listener.getHelper());
}

void unsubscribeSystemPropertiesChange(IK4VSession &session, K4VSystemPropertiesListenerImpl &listener)
{
    // Gate closed first, then the library is asked, as for the other session unsubscriptions.
    listener.endWork();
    session.unsubscribeSystemPropertiesChange(listener.getHelper());
}

void subscribeChartSessionStatus(IK4VSession &session, K4VChartSessionStatusImpl &listener)
{
    // Gate first, then the library, as for the other session subscriptions.
    listener.startWork();
    session.subscribeChartSessionStatus(listener.getHelper());
}

void unsubscribeChartSessionStatus(IK4VSession &session, K4VChartSessionStatusImpl &listener)
{
    // Gate closed first, then the library is asked, as for the other session unsubscriptions.
    listener.endWork();
    session.unsubscribeChartSessionStatus(listener.getHelper());
}

} // namespace

namespace {

boost::shared_ptr<IK4VResponseReaderFactory> getResponseReaderFactory(IK4VSession &session)
{
    return makePythonPointer<IK4VResponseReaderFactory>(session.getResponseReaderFactory(),
                                                        &DefaultCustomDeleter<IK4VResponseReaderFactory>);
}

} // namespace

void initK4VSession()
{
    using namespace boost::python;

    // Registers the classes of the rollover provider, commissions provider and time converter
    // before K4VSession, whose properties hand those objects out.
    initK4VRolloverProvider();
    initK4VCommissionsProvider();
    initK4VTimeConverter();

    // Converters for the shared_ptr types that getters here return, so Boost.Python can turn each
    // one into a Python object of its class.
    register_ptr_to_python<boost::shared_ptr<IK4VSessionDescriptor>>();
    register_ptr_to_python<boost::shared_ptr<IK4VSessionDescriptorCollection>>();
    register_ptr_to_python<boost::shared_ptr<IK4VRequestFactory>>();
    register_ptr_to_python<boost::shared_ptr<IK4VResponseReaderFactory>>();
    register_ptr_to_python<boost::shared_ptr<K4VSessionDescriptorContainer>>();

    // Descriptors have no_init: Python never builds one and only gets them from the collection.
    class_<IK4VSessionDescriptor, boost::noncopyable>("K4VSessionDescriptor", "A trading session descriptor.",
                                                      no_init)
        .add_property("id", &text_getter<&IK4VSessionDescriptor::getId>::get, "Gets the unique identifier of the trading session.")
        .add_property("name", &text_getter<&IK4VSessionDescriptor::getName>::get, "Gets the user-friendly name of the trading session.")
        .add_property("description", &text_getter<&IK4VSessionDescriptor::getDescription>::get,
                      "Gets the detailed description of the trading session.")
        .add_property("requires_pin", &IK4VSessionDescriptor::requiresPin,
                      "Gets the flag indicating whether a PIN code is required for this trading session.");

    // size and __len__ share one function, so len(c) and c.size always agree.
    class_<K4VSessionDescriptorContainer, boost::noncopyable>(
        "K4VSessionDescriptorCollection", "A collection of the trading session descriptors.", no_init)
        .add_property("size", &K4VSessionDescriptorContainer::size, "Gets the number of trading session descriptors.")
        .def("__len__", &K4VSessionDescriptorContainer::size, "Reserved for future use.")
        .def("get", &K4VSessionDescriptorContainer::get, "Gets a trading session descriptor by its index.")
        .def("__iter__", &K4VSessionDescriptorContainer::iter);

    // Members that hand out the table manager or a provider are bound on the Python object rather
    // than on IK4VSession&. The subscribe members use incref and decref policies on argument 1,
    // the listener, with one tag per kind, while use_table_manager uses its own policy instead.
    class_<IK4VSession, boost::noncopyable>("K4VSession", "A session object.", no_init)
        .add_property("login_rules", &session_getLoginRules, "Gets the rules used for the currently established session.")
        .add_property("trading_session_descriptors",
                      make_function(&getTradingSessionDescriptors, return_value_policy<manage_new_object>()),
                      "Gets the list of trading session descriptors.")
        .add_property("request_factory", &getRequestFactory, "Gets an instance of the request factory.")
        .add_property("response_reader_factory", &getResponseReaderFactory,
                      "Gets an instance of the response reader factory.")
        .add_property("time_converter", &session_getTimeConverter, "Gets an instance of the date/time converter.")
        .add_property("table_manager", &session_getTableManager, "Gets an instance of the table manager.")
        .def("get_table_manager_by_account", &session_getTableManagerByAccount,
             "Gets an instance of the table manager for specific account.")
        .add_property("commissions_provider", &session_getCommissionsProvider,
                      "Returns an instance of K4VCommissionsProvider, which is used to get commissions data.")
        .add_property("rollover_provider", &session_getRolloverProvider,
                      "Returns an instance of K4VRolloverProvider, which is used to get rollover data.")
        .def("login", &IK4VSession::login, "Starts the connection with the specified trade server.")
        .def("login_with_token", &IK4VSession::loginWithToken,
             "Starts the connection with the specified trade server using SSO token")
        .def("logout", &IK4VSession::logout, "Starts to close the existing connection with the trade server.")
        .def("set_trading_session", &IK4VSession::setTradingSession,
             "Sets the trading session if a trading session is requested.")
        .def("send_request", &session_sendRequest, "Sends a request to the trade server.")
        .add_property("requests_timeout", &IK4VSession::getRequestsTimeout, &IK4VSession::setRequestsTimeout,
                      "Gets or sets timeout in milliseconds for all requests.")
        .add_property("price_update_mode", &IK4VSession::getPriceUpdateMode, &IK4VSession::setPriceUpdateMode,
                      "Gets or sets the current price update mode.")
        .add_property("server_time", &session_getServerTime, "Gets the current server time.")
        .add_property("session_status", &IK4VSession::getSessionStatus, "Gets current session status.")
        .add_property("price_refresh_rate", &IK4VSession::getPriceRefreshRate, &session_setPriceRefreshRate,
                      "Gets or sets the price refresh rate.")
        .add_property("min_price_refresh_rate", &IK4VSession::getMinPriceRefreshRate, "Reserved for future use.")
        .add_property("max_price_refresh_rate", &IK4VSession::getMaxPriceRefreshRate, "Reserved for future use.")
        .add_property("session_sub_id", &text_getter<&IK4VSession::getSessionSubId>::get, "Gets the sub ID of the current session.")
        .add_property("chart_session_mode", &IK4VSession::getChartSessionMode, &IK4VSession::setChartSessionMode,
                      "Gets or sets the chart session mode.")
        .add_property("chart_session_status", &IK4VSession::getChartSessionStatus,
                      "Gets or sets the current chart session status.")
        .add_property("user_kind", &IK4VSession::getUserKind, "Gets the user kind.")
        .add_property("user_name", &text_getter<&IK4VSession::getUserName>::get, "Reserved for future use.")
        .def("force_close", &IK4VSession::forceClose, "Reserved for future use.")
        .def("get_report_url", &session_getReportURL, "Gets a Combined Account Statement (CAS) report URL.")
        .add_property("token", &session_getToken, "Gets the token.")
        .def("subscribe_session_status", &subscribeSessionStatus,
             incref_arg_value_policy<1, SessionStatusSubscription>(), "Subscribes a session status listener.")
        .def("unsubscribe_session_status", &unsubscribeSessionStatus,
             decref_arg_value_policy<1, SessionStatusSubscription>(), "Unsubscribes a session status listener.")
        .def("subscribe_response", &subscribeResponse, incref_arg_value_policy<1, ResponseSubscription>(),
             "Subscribes the session response listener.")
        .def("unsubscribe_response", &unsubscribeResponse, decref_arg_value_policy<1, ResponseSubscription>(),
             "Unsubscribes a response listener.")
        .def("subscribe_system_properties_change", &subscribeSystemPropertiesChange,
             incref_arg_value_policy<1, SystemPropertiesSubscription>(), "Reserved for future use.")
        .def("unsubscribe_system_properties_change", &unsubscribeSystemPropertiesChange,
             decref_arg_value_policy<1, SystemPropertiesSubscription>(), "Reserved for future use.")
        .def("use_table_manager", &useTableManager, useTableManager_policy(),
             "Defines usage of the table manager.")
        .def("subscribe_chart_session_status", &subscribeChartSessionStatus,
             incref_arg_value_policy<1, ChartSessionStatusSubscription>(),
             "Subscribes a chart session status listener.")
        .def("unsubscribe_chart_session_status", &unsubscribeChartSessionStatus,
             decref_arg_value_policy<1, ChartSessionStatusSubscription>(),
             "Unsubscribes a chart session status listener.");
}

} // namespace python
} // namespace tavrix2
