#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

/// A map of request parameters, keyed by K4VRequestParamsEnum, each holding a
/// string, a double, an int or a boolean, with an ordered list of child maps (the
/// orders of a contingent command). A key set again replaces its value and type.
class IK4VValueMap : public IAddRef
{
public:
    /// Sets a string value; a null text sets an absent (null) string.
    virtual void setString(K4VRequestParamsEnum param, const char *value) = 0;
    virtual void setDouble(K4VRequestParamsEnum param, double value) = 0;
    virtual void setInt(K4VRequestParamsEnum param, int value) = 0;
    virtual void setBoolean(K4VRequestParamsEnum param, bool value) = 0;
    /// A deep copy (values and children); one reference for the caller.
    virtual IK4VValueMap *clone() = 0;
    /// Removes every value and every child.
    virtual void clear() = 0;
    virtual int getChildrenCount() = 0;
    /// The child at `index` with one reference for the caller; null when out of range.
    virtual IK4VValueMap *getChild(int index) = 0;
    /// Appends `child` (borrowed for the call; the map keeps its own reference).
    /// A null child, the map itself or a map that contains this one is ignored.
    virtual void appendChild(IK4VValueMap *child) = 0;
};
