#pragma once

#include <ctime>

/// Conversions between OLE Automation dates (days since 1899-12-30 00:00) and
/// broken-down calendar time, whole seconds only.
class __attribute__((visibility("default"))) CK4VDateUtils
{
public:
    /// Fills `t` with the calendar fields of `ole`; false when `ole` is outside the
    /// supported range or `t` is null.
    static bool OleTimeToCTime(double ole, struct tm *t);
    /// Converts `t` back to an OLE date into `ole`; false when it cannot.
    static bool CTimeToOleTime(const struct tm *t, double *ole);
};
