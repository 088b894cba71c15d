#pragma once

#include <vantrel/IAddRef.h>

/// The unit a timeframe is counted in.
enum class K4VTimeframeUnit : int
{
    Tick = 0,
    Min = 1,
    Hour = 2,
    Day = 3,
    Week = 4,
    Month = 5,
    Year = 6,
};

/// A period of price history: `getSize` units of `getUnit`.
class IK4VTimeframe : public IAddRef
{
public:
    virtual const char *getId() = 0;
    virtual K4VTimeframeUnit getUnit() = 0;
    /// How many periods one price-history query may cover.
    virtual int getQueryDepth() = 0;
    virtual int getSize() = 0;
};

/// An indexed collection of timeframes, also looked up by identifier. The module
/// implements it too (per-instrument timeframes), so its constructor is the
/// library's.
class __attribute__((visibility("default"))) IK4VTimeframeCollection : public IAddRef
{
public:
    virtual int size() = 0;
    /// The timeframe at `index` with one reference for the caller, or null.
    virtual IK4VTimeframe *get(int index) = 0;
    /// The timeframe with the identifier `id` (case-sensitive) with one reference
    /// for the caller, or null.
    virtual IK4VTimeframe *get(const char *id) = 0;

protected:
    IK4VTimeframeCollection();
};
