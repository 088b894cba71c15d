#pragma once

#include <vantrel/IAddRef.h>

/// Receives changes of the trading server's system properties.
class __attribute__((visibility("default"))) IK4VSystemPropertiesListener : public IAddRef
{
public:
    /// The property `name` has the new value `value` (either may be null).
    virtual void onChangeProperty(const char *name, const char *value) = 0;

protected:
    IK4VSystemPropertiesListener();
};
