#pragma once

// The module's own timeframe collection: the timeframes the price history can
// serve, built from the quotes library's base timeframes.

#include <map>
#include <string>
#include <vector>

#include <vantrel/IK4VTimeframe.h>

#include "Utils/TK4VThreadSafeAddRefImpl.h"

/// Timeframes by index (in the order their identifiers were last added) and by
/// identifier; one reference held on each. Built once, then only read.
class K4VTimeframeCollection : public tavrix2::python::TK4V2ThreadSafeAddRefImpl<IK4VTimeframeCollection>
{
public:
    K4VTimeframeCollection() = default;
    ~K4VTimeframeCollection() override;

    /// Adds `timeframe` (borrowed; null ignored) under its identifier; one already
    /// there under it is dropped, so the new one comes last.
    void add(IK4VTimeframe *timeframe);

    int size() override;
    IK4VTimeframe *get(int index) override;
    IK4VTimeframe *get(const char *id) override;

private:
    std::vector<IK4VTimeframe *> mTimeframes;
    std::map<std::string, IK4VTimeframe *> mById;
};
