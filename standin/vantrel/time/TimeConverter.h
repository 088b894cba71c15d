#pragma once

#include <vantrel/IK4VTimeConverter.h>

#include "TimeZones.h"

namespace standin {

/// A converter whose SERVER zone is `serverZone` (one reference for the caller).
IK4VTimeConverter *createTimeConverter(const Zone &serverZone);

} // namespace standin
