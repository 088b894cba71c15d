#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

/// A row of one of the trading tables: an immutable snapshot of its cells.
class IK4VRow : public IAddRef
{
public:
    virtual K4VTable getTableType() = 0;
};
