#pragma once

#include <vantrel/IAddRef.h>

/// Receives the status changes and login failures of a session's chart session.
class __attribute__((visibility("default"))) IK4VChartSessionStatus : public IAddRef
{
public:
    /// The states of the chart session (there is no value 2).
    enum class K4VChartSessionStatus : int
    {
        Disconnected = 0,
        Connecting = 1,
        Connected = 3,
        Reconnecting = 4,
        Disconnecting = 5,
        SessionLost = 6,
    };

    virtual void onChartSessionStatusChanged(K4VChartSessionStatus status) = 0;
    /// The chart session could not log in; `error` says why (may be null).
    virtual void onChartSessionLoginFailed(const char *error) = 0;

protected:
    IK4VChartSessionStatus();
};
