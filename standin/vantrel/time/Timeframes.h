#pragma once

#include <vantrel/IK4VTimeframe.h>

namespace standin {

/// The server's timeframes, t1 to M1, in a new collection (one reference for the
/// caller).
IK4VTimeframeCollection *createTimeframeCollection();

} // namespace standin
