#pragma once

#include <vantrel/IAddRef.h>

/// A request built by the request factory, ready to be sent by the session.
/// Contingent commands carry their orders as child requests.
class IK4VRequest : public IAddRef
{
public:
    /// The request's unique identifier; valid while the request lives.
    virtual const char *getRequestId() = 0;
    virtual int getChildrenCount() = 0;
    /// The child at `index` with one reference for the caller; null when out of range.
    virtual IK4VRequest *getChildRequest(int index) = 0;
};
