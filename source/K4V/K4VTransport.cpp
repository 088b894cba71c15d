// K4VTransport: session creation and the transport settings of the library.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include <vantrel/CK4VTransport.h>
#include <vantrel/IK4VSession.h>

#include "Utils/CallPolicies.h"
#include "Utils/LateCaller.h"
#include "Utils/PythonPointer.h"
#include "registration.h"

namespace tavrix2 {
namespace python {

namespace {

boost::shared_ptr<IK4VSession> createSession()
{
    // The new session goes to makePythonPointer together with DefaultCustomDeleter, so the shared
    // pointer Python holds carries that deleter.
    return makePythonPointer(CK4VTransport::createSession(), &DefaultCustomDeleter<IK4VSession>);
}

// user and password default to null, and the overload set below lets Python omit them.
void transport_setProxy(const char *host, int port, const char *user = nullptr,
                        const char *password = nullptr)
{
    CK4VTransport::setProxy(host, port, user, password);
}

// The overloads accept 2 to 4 arguments: host and port are required, user and password are
// optional.
BOOST_PYTHON_FUNCTION_OVERLOADS(SetProxy, transport_setProxy, 2, 4)

/// The identifier by the library's two-call protocol; every byte it counts
/// belongs to the text.
std::string transport_getApplicationID()
{
    // The first call only reports the needed size in `size`, because it is given no buffer.
    unsigned long size = 0;
    CK4VTransport::getApplicationID(nullptr, size);
    std::vector<char> buffer(size, '\0');
    // With a reported size of 0 the buffer is empty, so null is passed again rather than the data
    // pointer of an empty vector.
    CK4VTransport::getApplicationID(buffer.empty() ? nullptr : buffer.data(), size);
    // If the second call reports more than was allocated, for example 8 against a 5-byte buffer,
    // the string is cut to the 5 bytes actually there.
    if (size > buffer.size())
        size = buffer.size();
    return std::string(buffer.data(), size);
}

void transport_finializeWrapper()
{
    LateCaller::getInstance().finalize();
}

void transport_finialize()
{
    // The wrapper's late calls are finalized before the library's own finalization runs.
    transport_finializeWrapper();
    CK4VTransport::finialize();
}

} // namespace

void initK4VTransport()
{
    using namespace boost::python;

    registerSubscriptionOwner<IK4VSession>();

    class_<CK4VTransport, boost::noncopyable>(
        "K4VTransport", "The class is used to create sessions and to configure the transport parameters.")
        .def("create_session", &createSession, "Creates a transport session.")
        .def("set_proxy", &transport_setProxy, SetProxy("Configures the proxy server settings."))
        .def("set_ca_info", &CK4VTransport::setCAInfo,
             "Sets the certificate authority to check the server certificate which Vantrel connects to "
             "(for non-Windows operating systems only).")
        .def("set_number_of_reconnections", &CK4VTransport::setNumberOfReconnections,
             "Sets the number of attempts to reconnect.")
        .def("finalize", &transport_finialize, "Reserved for future use.")
        .def("finalize_wrapper", &transport_finializeWrapper, "Reserved for future use.")
        .def("set_transport_modules_path", &CK4VTransport::setTransportModulesPath, "Reserved for future use.")
        .add_static_property("application_id", &transport_getApplicationID, &CK4VTransport::setApplicationID)
        .add_static_property("closed_history_size", &CK4VTransport::getClosedHistorySize,
                             &CK4VTransport::setClosedHistorySize);
}

} // namespace python
} // namespace tavrix2
