/*
 * Binds the session-status listener for Python. AK4VSessionStatus exposes
 * on_session_status_changed and on_login_failed through overridable, so a Python subclass can
 * supply them. The native methods hand each notification to the helper, which is the object the
 * library calls. The status enum is registered while the class's scope is open, so it is nested
 * inside AK4VSessionStatus.
 */
#include "K4V/K4VSessionStatus.h"

#include <boost/python.hpp>

#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

void K4VSessionStatusImpl::onSessionStatusChanged(IK4VSessionStatus::K4VSessionStatus status)
{
    // The native default takes the same route as a library notification: the helper's notify, with
    // the Python method's name.
    getHelper()->onSessionStatusChanged(status);
}

void K4VSessionStatusImpl::onLoginFailed(const char *error)
{
    getHelper()->onLoginFailed(error);
}

void initK4VSessionStatus()
{
    using namespace boost::python;
    typedef IK4VSessionStatus::K4VSessionStatus Status;

    // While inClass lives, new definitions go into AK4VSessionStatus. With export_values, each
    // status such as CONNECTED is reachable both through the nested enum and as
    // AK4VSessionStatus.CONNECTED.
    scope inClass =
        class_<K4VSessionStatusImpl, boost::noncopyable>(
            "AK4VSessionStatus",
            "The abstract class provides the method signatures to process notifications about "
            "session status changes and login failure.")
            .def("on_session_status_changed", overridable(&K4VSessionStatusImpl::onSessionStatusChanged),
                 "Processes notifications about the session status change.")
            .def("on_login_failed", overridable(&K4VSessionStatusImpl::onLoginFailed),
                 "Processes notifications about the login failure.");

    enum_<Status>("K4VSessionStatus", "The enum specifies a set of values representing the session status.")
        .value("DISCONNECTED", Status::Disconnected)
        .value("CONNECTING", Status::Connecting)
        .value("TRADING_SESSION_REQUESTED", Status::TradingSessionRequested)
        .value("CONNECTED", Status::Connected)
        .value("RECONNECTING", Status::Reconnecting)
        .value("DISCONNECTING", Status::Disconnecting)
        .value("SESSION_LOST", Status::SessionLost)
        .value("PRICE_SESSION_RECONNECTING", Status::PriceSessionReconnecting)
        .value("CONNECTED_WITH_NEED_TO_CHANGE_PASSWORD", Status::ConnectedWithNeedToChangePassword)
        .value("CHART_SESSION_RECONNECTING", Status::ChartSessionReconnecting)
        .export_values();
}

} // namespace python
} // namespace tavrix2
