// The transport statics: settings kept by the server, session creation and the
// end of the library's use.

#include <cstring>

#include <vantrel/CK4VTransport.h>
#include <vantrel/IK4VSession.h>

#include "Server.h"
#include "../session/Session.h"

using standin::Server;
using standin::TransportSettings;
using standin::calllog::num;
using standin::calllog::ptr;
using standin::calllog::record;
using standin::calllog::str;

// Records the call and hands creation to standin::createSession; once the server is finalized, a
// session made here starts with its dispatcher already stopped, so its login returns false.
IK4VSession *CK4VTransport::createSession()
{
    record("CK4VTransport::createSession");
    return standin::createSession();
}

bool CK4VTransport::getApplicationID(char *buffer, unsigned long &size)
{
    record("CK4VTransport::getApplicationID", {ptr(buffer, "buffer"), num(static_cast<long long>(size))});
    // The settings are copied, so the later length checks use one fixed value.
    const std::string id = Server::instance().transport().applicationId;
    // A null buffer asks only for the length: size becomes the identifier's length and the result
    // is true.
    if (!buffer)
    {
        size = id.size();
        return true;
    }
    // Copies at most size bytes and writes no terminating NUL. With size 4 and an 8-character
    // identifier, 4 bytes are copied, size becomes 4 and the result is false because the copy is
    // short.
    const unsigned long copied = size < id.size() ? size : id.size();
    std::memcpy(buffer, id.data(), copied);
    size = copied;
    return copied == id.size();
}

void CK4VTransport::setApplicationID(const char *id)
{
    record("CK4VTransport::setApplicationID", {str(id)});
    const std::string value = standin::text(id);
    // Each setter edits the shared settings only through changeTransport, passing a callback that
    // changes one field.
    Server::instance().changeTransport([&](TransportSettings &t) { t.applicationId = value; });
}

void CK4VTransport::setProxy(const char *host, int port, const char *user, const char *password)
{
    record("CK4VTransport::setProxy", {str(host), num(port), str(user), str(password)});
    Server::instance().changeTransport([&](TransportSettings &t) {
        t.proxyHost = standin::text(host);
        t.proxyPort = port;
        t.proxyUser = standin::text(user);
        t.proxyPassword = standin::text(password);
    });
}

void CK4VTransport::setCAInfo(const char *caFile)
{
    record("CK4VTransport::setCAInfo", {str(caFile)});
    Server::instance().changeTransport([&](TransportSettings &t) { t.caInfo = standin::text(caFile); });
}

void CK4VTransport::setNumberOfReconnections(int count)
{
    record("CK4VTransport::setNumberOfReconnections", {num(count)});
    Server::instance().changeTransport([&](TransportSettings &t) { t.reconnections = count; });
}

void CK4VTransport::setTransportModulesPath(const char *path)
{
    record("CK4VTransport::setTransportModulesPath", {str(path)});
    Server::instance().changeTransport([&](TransportSettings &t) { t.modulesPath = standin::text(path); });
}

// Reads the setting directly and, unlike the setters here, records no call.
int CK4VTransport::getClosedHistorySize()
{
    return Server::instance().transport().closedHistorySize;
}

void CK4VTransport::setClosedHistorySize(int size)
{
    record("CK4VTransport::setClosedHistorySize", {num(size)});
    Server::instance().changeTransport([&](TransportSettings &t) { t.closedHistorySize = size; });
}

// Spelled as the interface declares it. After Server::finalize, SessionCore::login returns false
// and SessionCore::start stops a new session's dispatcher at once.
void CK4VTransport::finialize()
{
    record("CK4VTransport::finialize");
    Server::instance().finalize();
}
