/*
 * Declares two parallel pairs of classes. Each Impl class derives from ListenerImpl, which is
 * parameterised by the Impl itself and by its helper. Each helper derives from ListenerHelper,
 * which is parameterised by the library's listener interface and the Impl. A library callback on a
 * helper calls notify or notifyWith with a source-location record, the dotted Python method name
 * used in reports, and the arguments. The Impl methods in the .cpp file forward back to the
 * helper.
 */
#pragma once

// APriceHistoryCommunicatorListener and APriceHistoryCommunicatorStatusListener:
// the Python listeners of a communicator's requests and of its status.

#include <boost/shared_ptr.hpp>

#include <halvorn/IPriceHistoryCommunicator.h>

#include "Utils/CallbackHelper.h"
#include "halvorn/HalvornUtils.h"

namespace tavrix2 {
namespace python {

// Forward declaration, needed because the ListenerImpl base below names the helper before the
// helper is defined.
class PriceHistoryCommunicatorListenerHelper;

class PriceHistoryCommunicatorListenerImpl
    : public ListenerImpl<PriceHistoryCommunicatorListenerImpl, PriceHistoryCommunicatorListenerHelper>
{
public:
    // The destructor is virtual because the class is deleted through its bases and subclassed from
    // Python.
    virtual ~PriceHistoryCommunicatorListenerImpl() {}
    /// Deliver to the Python overrides, as the library does.
    virtual void onRequestCompleted(halvorn::IPriceHistoryCommunicatorRequest *request,
                                    halvorn::IPriceHistoryCommunicatorResponse *response);
    // Same delivery path as onRequestCompleted: forwarded to the helper of the same name.
    virtual void onRequestFailed(halvorn::IPriceHistoryCommunicatorRequest *request, halvorn::IError *error);
    virtual void onRequestCancelled(halvorn::IPriceHistoryCommunicatorRequest *request);
};

// The helper implements the library's IPriceHistoryCommunicatorListener, so it is the object
// handed to the communicator.
class PriceHistoryCommunicatorListenerHelper
    : public ListenerHelper<halvorn::IPriceHistoryCommunicatorListener, PriceHistoryCommunicatorListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    // The location record holds the function, the file and two line numbers. The first line number
    // is used when the override raises, the second when there is no override.
    void onRequestCompleted(halvorn::IPriceHistoryCommunicatorRequest *request,
                            halvorn::IPriceHistoryCommunicatorResponse *response) override
    {
        // The lambda captures by reference and is only run inside notifyWith, while request and
        // response are still valid. Each raw pointer goes through ownBorrowed before it reaches
        // Python.
        notifyWith({__func__, __FILE__, __LINE__, // an error the override raised
                    __LINE__},                    // no override
                   "APriceHistoryCommunicatorListener::on_request_completed",
                   [&](const NotificationOverride &call) { call(ownBorrowed(request), ownBorrowed(response)); });
    }

    // Same pattern as onRequestCompleted, with the library's error in place of the response.
    void onRequestFailed(halvorn::IPriceHistoryCommunicatorRequest *request, halvorn::IError *error) override
    {
        notifyWith({__func__, __FILE__, __LINE__, // an error the override raised
                    __LINE__},                    // no override
                   "APriceHistoryCommunicatorListener::on_request_failed",
                   [&](const NotificationOverride &call) { call(ownBorrowed(request), ownBorrowed(error)); });
    }

    // Cancellation carries no payload, so the override gets the request alone.
    void onRequestCancelled(halvorn::IPriceHistoryCommunicatorRequest *request) override
    {
        notifyWith({__func__, __FILE__, __LINE__, // an error the override raised
                    __LINE__},                    // no override
                   "APriceHistoryCommunicatorListener::on_request_cancelled",
                   [&](const NotificationOverride &call) { call(ownBorrowed(request)); });
    }
};

class PriceHistoryCommunicatorStatusListenerHelper;

// Python-facing status listener; same structure as the request listener above.
class PriceHistoryCommunicatorStatusListenerImpl
    : public ListenerImpl<PriceHistoryCommunicatorStatusListenerImpl, PriceHistoryCommunicatorStatusListenerHelper>
{
public:
    virtual ~PriceHistoryCommunicatorStatusListenerImpl() {}
    virtual void onCommunicatorStatusChanged(bool ready);
    virtual void onCommunicatorInitFailed(halvorn::IError *error);
};

// Implements the library's status listener interface on top of ListenerHelper.
class PriceHistoryCommunicatorStatusListenerHelper
    : public ListenerHelper<halvorn::IPriceHistoryCommunicatorStatusListener,
                            PriceHistoryCommunicatorStatusListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onCommunicatorStatusChanged(bool ready) override
    {
        // Uses notify rather than notifyWith because the bool needs no wrapping and is passed
        // straight through as the argument.
        notify({__func__, __FILE__, __LINE__, // an error the override raised
                __LINE__},                    // no override
               "APriceHistoryCommunicatorStatusListener::on_communicator_status_changed", ready);
    }

    void onCommunicatorInitFailed(halvorn::IError *error) override
    {
        // The error is wrapped with ownBorrowed, like the request listener's errors.
        notifyWith({__func__, __FILE__, __LINE__, // an error the override raised
                    __LINE__},                    // no override
                   "APriceHistoryCommunicatorStatusListener::on_communicator_init_failed",
                   [&](const NotificationOverride &call) { call(ownBorrowed(error)); });
    }
};

} // namespace python
} // namespace tavrix2
