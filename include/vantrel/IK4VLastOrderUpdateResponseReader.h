#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VOrderRow;

/// Reads a GET_LAST_ORDER_UPDATE response: the order's current row and what last
/// happened to it.
class IK4VLastOrderUpdateResponseReader : public IAddRef
{
public:
    virtual K4VTableUpdateType getUpdateType() = 0;
    /// The order's row with one reference for the caller, or null.
    virtual IK4VOrderRow *getOrder() = 0;
};
