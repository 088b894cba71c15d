#pragma once

// The request side of one session of the simulated server: the request factory's
// view of the server, the session's commissions and rollover providers, and the
// answers to sent requests.

#include <memory>

class IK4VCommissionsProvider;
class IK4VRequest;
class IK4VRequestFactory;
class IK4VRolloverProvider;

namespace standin {

class SessionCore;

namespace requests {
class CommissionsProvider;
class RequestsServer;
class RolloverProvider;
} // namespace requests

class SessionRequests
{
public:
    explicit SessionRequests(const std::weak_ptr<SessionCore> &core);
    ~SessionRequests();
    SessionRequests(const SessionRequests &) = delete;
    SessionRequests &operator=(const SessionRequests &) = delete;

    /// Each hands over one reference.
    IK4VRequestFactory *createFactory();
    IK4VCommissionsProvider *commissionsProvider();
    IK4VRolloverProvider *rolloverProvider();

    /// Answers the request later, on the session's dispatcher, through the
    /// response listeners: completed, or failed with the server's reason (also
    /// when the session is not connected). A request of another library is ignored.
    void send(IK4VRequest *request);

    /// The session connected: the commissions load. Called on the dispatcher.
    void connected();
    /// The session's login ended: commissions are disabled. On the dispatcher.
    void disconnected();
    /// The server changed the commissions: their listeners must compute again.
    void commissionsChanged();

private:
    std::weak_ptr<SessionCore> mCore;
    std::shared_ptr<requests::RequestsServer> mServer;
    requests::CommissionsProvider *mCommissions; // one reference
    requests::RolloverProvider *mRollover;       // one reference
};

} // namespace standin
