/*
 * Binds the chart-session listener to Python as AK4VChartSessionStatus and places the
 * K4VChartSessionStatus enum inside that class. Each of the listener's two methods forwards to its
 * own helper, which relays the call under the Python method's qualified name.
 */
#include "K4V/K4VChartSessionStatus.h"

#include <boost/python.hpp>

#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

void K4VChartSessionStatusImpl::onChartSessionStatusChanged(
    IK4VChartSessionStatus::K4VChartSessionStatus status)
{
    getHelper()->onChartSessionStatusChanged(status);
}

void K4VChartSessionStatusImpl::onChartSessionLoginFailed(const char *error)
{
    // The library's C string is handed on unchanged, first to the helper and from there to notify.
    getHelper()->onChartSessionLoginFailed(error);
}

void initK4VChartSessionStatus()
{
    using namespace boost::python;
    typedef IK4VChartSessionStatus::K4VChartSessionStatus Status;

    // Holding the class as the current scope makes the enum_ below an attribute of it, so a value
    // is written AK4VChartSessionStatus.K4VChartSessionStatus.CONNECTED. The module scope returns
    // when inClass is destroyed at the end of the function.
    scope inClass =
        class_<K4VChartSessionStatusImpl, boost::shared_ptr<K4VChartSessionStatusImpl>, boost::noncopyable>(
            "AK4VChartSessionStatus", "The enum specifies a set of values representing the chart session status.")
            .def("on_chart_session_status_changed",
                 overridable(&K4VChartSessionStatusImpl::onChartSessionStatusChanged),
                 "The method processes notifications about session status changes.")
            .def("on_chart_session_login_failed",
                 overridable(&K4VChartSessionStatusImpl::onChartSessionLoginFailed),
                 "The method processes notifications about login failures.");

    // Not exported into the class: its values are reached through the enum only.
    enum_<Status>("K4VChartSessionStatus", "Reserved for future use.")
        .value("DISCONNECTED", Status::Disconnected)
        .value("CONNECTING", Status::Connecting)
        .value("CONNECTED", Status::Connected)
        .value("RECONNECTING", Status::Reconnecting)
        .value("DISCONNECTING", Status::Disconnecting)
        .value("SESSION_LOST", Status::SessionLost);
}

} // namespace python
} // namespace tavrix2
