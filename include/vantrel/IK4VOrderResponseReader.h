#pragma once

#include <vantrel/IAddRef.h>

/// Reads a CREATE_ORDER_RESPONSE response.
class IK4VOrderResponseReader : public IAddRef
{
public:
    /// The id of the new order; valid while the reader lives.
    virtual const char *getOrderId() = 0;
    virtual bool isUnderDealerIntervention() = 0;
};
