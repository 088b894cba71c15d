#pragma once

#include <string>

#include <vantrel/IK4VTimeframe.h>

namespace standin {

/// The server's timeframes, t1 to M1, in a new collection (one reference for the
/// caller).
IK4VTimeframeCollection *createTimeframeCollection();

/// A new timeframe of an identifier the server's prices come in ("t1", "m1" ...
/// "H8", "D1", "W1", "M1"; see marketdata::parseTimeframe), one reference for the
/// caller; null for any other identifier.
IK4VTimeframe *createTimeframe(const char *id);

/// The identifier of `size` units of `unit` ("m5" for five minutes); empty when
/// no identifier names it.
std::string timeframeId(K4VTimeframeUnit unit, int size);

} // namespace standin
