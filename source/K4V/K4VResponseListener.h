#pragma once

// AK4VResponseListener: the Python listener of the answers to a session's
// requests and of its table updates.

#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VResponse.h>
#include <vantrel/IK4VResponseListener.h>

#include "Utils/CallbackHelper.h"
#include "Utils/PythonPointer.h"

namespace tavrix2 {
namespace python {

class K4VResponseListenerHelper;

class K4VResponseListenerImpl : public ListenerImpl<K4VResponseListenerImpl, K4VResponseListenerHelper>
{
public:
    virtual ~K4VResponseListenerImpl() {}
    virtual void onRequestCompleted(const char *requestId, IK4VResponse *response);
    virtual void onRequestFailed(const char *requestId, const char *error);
    virtual void onTablesUpdates(IK4VResponse *response);
};

class K4VResponseListenerHelper : public ListenerHelper<IK4VResponseListener, K4VResponseListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    /// The response is borrowed: Python gets it with a reference of its own.
    void onRequestCompleted(const char *requestId, IK4VResponse *response) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VResponseListener::on_request_completed", requestId, own(response));
    }

    void onRequestFailed(const char *requestId, const char *error) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VResponseListener::on_request_failed", requestId, error);
    }

    void onTablesUpdates(IK4VResponse *response) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VResponseListener::on_tables_updates", own(response));
    }

private:
    static boost::shared_ptr<IK4VResponse> own(IK4VResponse *response)
    {
        if (response)
            response->addRef();
        return makePythonPointer<IK4VResponse>(response, &DefaultCustomDeleter<IK4VResponse>);
    }
};

} // namespace python
} // namespace tavrix2
