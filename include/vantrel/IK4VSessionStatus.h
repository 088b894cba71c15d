#pragma once

#include <vantrel/IAddRef.h>

/// Receives the status changes and login failures of a session. The session
/// calls it on its own thread, one callback at a time, in the order of events.
class __attribute__((visibility("default"))) IK4VSessionStatus : public IAddRef
{
public:
    /// The states of a session's connection to the trading server.
    enum class K4VSessionStatus : int
    {
        Disconnected = 0,
        Connecting = 1,
        TradingSessionRequested = 2,
        Connected = 3,
        Reconnecting = 4,
        Disconnecting = 5,
        SessionLost = 6,
        PriceSessionReconnecting = 7,
        ConnectedWithNeedToChangePassword = 8,
        ChartSessionReconnecting = 9,
    };

    /// The session's status has changed; the session reports the new status
    /// already when this is called.
    virtual void onSessionStatusChanged(K4VSessionStatus status) = 0;
    /// A login was refused; `error` says why (may be null).
    virtual void onLoginFailed(const char *error) = 0;

protected:
    IK4VSessionStatus();
};
