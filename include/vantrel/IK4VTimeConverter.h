#pragma once

#include <vantrel/IAddRef.h>

/// Converts OLE dates between time zones.
class IK4VTimeConverter : public IAddRef
{
public:
    /// UTC; the local zone of this computer; US Eastern time with its daylight
    /// saving; the trading server's zone.
    enum class TimeZone : int
    {
        Utc = 0,
        Local = 1,
        Est = 2,
        Server = 3,
    };

    /// `date` read as a wall-clock time in `from`, returned as the wall-clock time
    /// of the same instant in `to`.
    virtual double convert(double date, TimeZone from, TimeZone to) = 0;
};
