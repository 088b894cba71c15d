#pragma once

// Library dates (OLE Automation dates: days since 1899-12-30 00:00, the fraction
// being the time of day) to and from Python datetime objects. The converters
// between datetime/timedelta and boost::posix_time::ptime/time_duration are
// registered by initTimeConvert() (registration.h) and must be in place first.
// Both functions need the interpreter lock.

#include <boost/python/object_fwd.hpp>

namespace tavrix2 {
namespace python {

/// A library date as a naive datetime.datetime, to the whole second.
/// Raises (as boost::python::error_already_set) ValueError "Can't convert time"
/// when the library cannot convert the date, and IndexError with the date
/// library's text when the date falls outside the years 1400..9999.
boost::python::object oleToPythonDateTime(double oleDate);

/// A datetime.datetime (or subclass; the time zone is ignored, the fraction of
/// the second dropped) as a library date. Where the date is `optional`, None
/// gives 0.0, the library's absent date. Raises (as
/// boost::python::error_already_set) ValueError "Expected DateTime type" for
/// anything else (None included where the date is required), IndexError with
/// the date library's text for a year before 1400, and ValueError "Can't convert
/// time" when the library cannot convert it.
double pythonDateTimeToOle(const boost::python::object &value, bool optional);

} // namespace python
} // namespace tavrix2
