#pragma once

#include <vantrel/K4V2Enums.h>

/// Receives the rollover provider's status changes. Unlike the other listeners it
/// has no counting base and no virtual destructor: its single slot is
/// onStatusChanged. The provider keeps it as a plain pointer and never deletes it.
class IK4VRolloverProviderListener
{
public:
    virtual void onStatusChanged(K4VRolloverStatus status) = 0;

protected:
    ~IK4VRolloverProviderListener() {}
};
