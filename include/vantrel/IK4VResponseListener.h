#pragma once

#include <vantrel/IAddRef.h>

class IK4VResponse;

/// Receives the answers to a session's requests and the updates of its tables,
/// on the session's own thread. The response is borrowed for the call.
class __attribute__((visibility("default"))) IK4VResponseListener : public IAddRef
{
public:
    virtual void onRequestCompleted(const char *requestId, IK4VResponse *response) = 0;
    virtual void onRequestFailed(const char *requestId, const char *error) = 0;
    virtual void onTablesUpdates(IK4VResponse *response) = 0;

protected:
    IK4VResponseListener();
};
