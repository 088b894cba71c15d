#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the offers table (an instrument and its prices).
class IK4VOfferRow : public IK4VRow
{
public:
    virtual const char *getOfferID() = 0;
    virtual const char *getInstrument() = 0;
};

/// An offers row as the table manager holds it, with the values the table computes.
class IK4VOfferTableRow : public IK4VOfferRow
{
};
