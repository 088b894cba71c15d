#pragma once

#include <vantrel/IAddRef.h>

/// One trading session that a connection offers.
class IK4VSessionDescriptor : public IAddRef
{
public:
    virtual const char *getId() = 0;
    virtual const char *getName() = 0;
    virtual const char *getDescription() = 0;
    virtual bool requiresPin() = 0;
};

/// The trading sessions a connection offers.
class IK4VSessionDescriptorCollection : public IAddRef
{
public:
    virtual int size() = 0;
    /// The descriptor at `index` with one reference for the caller; null when the
    /// index is outside 0 to size() - 1.
    virtual IK4VSessionDescriptor *get(int index) = 0;
};
