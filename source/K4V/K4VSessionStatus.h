#pragma once

// AK4VSessionStatus: the Python listener of a session's status.

#include <vantrel/IK4VSessionStatus.h>

#include "Utils/CallbackHelper.h"

namespace tavrix2 {
namespace python {

class K4VSessionStatusHelper;

/// The native part of an AK4VSessionStatus object: the callback gate and the
/// helper handed to the library.
class K4VSessionStatusImpl : public ListenerImpl<K4VSessionStatusImpl, K4VSessionStatusHelper>
{
public:
    virtual ~K4VSessionStatusImpl() {}
    /// Delivers a status to the Python override, as the library does.
    virtual void onSessionStatusChanged(IK4VSessionStatus::K4VSessionStatus status);
    virtual void onLoginFailed(const char *error);
};

/// What the library calls, on its own thread.
class K4VSessionStatusHelper : public ListenerHelper<IK4VSessionStatus, K4VSessionStatusImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onSessionStatusChanged(IK4VSessionStatus::K4VSessionStatus status) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VSessionStatus::on_session_status_changed", status);
    }

    void onLoginFailed(const char *error) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VSessionStatus::on_login_failed", error);
    }
};

} // namespace python
} // namespace tavrix2
