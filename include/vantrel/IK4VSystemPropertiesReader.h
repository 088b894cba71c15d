#pragma once

#include <vantrel/IAddRef.h>

/// Reads a GET_SYSTEM_PROPERTIES response. Strings stay valid while the reader
/// lives.
class IK4VSystemPropertiesReader : public IAddRef
{
public:
    /// The number of properties.
    virtual int size() = 0;
    /// The value of the property `name`, or null when there is none.
    virtual const char *findProperty(const char *name) = 0;
    /// The name of the property at `index` (0 to size() - 1), its value in
    /// `value`; null (and a null value) outside that range.
    virtual const char *getProperty(int index, const char **value) = 0;
};
