#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the accounts table.
class IK4VAccountRow : public IK4VRow
{
public:
    virtual const char *getAccountID() = 0;
};

/// An accounts row as the table manager holds it, with the values the table computes.
class IK4VAccountTableRow : public IK4VAccountRow
{
};
