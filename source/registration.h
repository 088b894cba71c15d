#pragma once

// The registration functions that the module body runs, in the order of init().
// Each takes no arguments, returns nothing and catches nothing.

namespace tavrix2 {
namespace python {

/// Registers the converters between datetime/timedelta and
/// boost::posix_time::ptime/time_duration (Utils/TimeConvert.cpp).
void initTimeConvert();

} // namespace python
} // namespace tavrix2
