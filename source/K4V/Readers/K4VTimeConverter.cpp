/*
 * Makes the library's time converter usable from Python as K4VTimeConverter: a Python datetime is
 * turned into an OLE date number, converted by the library from one zone to another, and turned
 * back into a new datetime.
 */
#include "K4V/Readers/K4VTimeConverter.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VTimeConverter.h>

#include "Utils/TimeConvert.h"

namespace tavrix2 {
namespace python {

namespace {

// Bound as the convert method, so the converter arrives as self and Python passes the value and
// the two zones.
boost::python::object timeConverter_convert(IK4VTimeConverter &converter, const boost::python::object &value,
                                            IK4VTimeConverter::TimeZone from, IK4VTimeConverter::TimeZone to)
{
    const double date = pythonDateTimeToOle(value, false);
    return oleToPythonDateTime(converter.convert(date, from, to));
}

} // namespace

void initK4VTimeConverter()
{
    using namespace boost::python;
    typedef IK4VTimeConverter::TimeZone Zone;

    register_ptr_to_python<boost::shared_ptr<IK4VTimeConverter>>();

    // The scope object keeps K4VTimeConverter current while it lives, so the enum below becomes
    // K4VTimeConverter.TimeZone.
    scope inClass = class_<IK4VTimeConverter, boost::noncopyable>(
                        "K4VTimeConverter", "A date/time converter between the time zones.", no_init)
                        .def("convert", &timeConverter_convert, "Converts the date/time between time zones.");

    enum_<Zone>("TimeZone", "The enum specifies a set of values representing the time zones the date/time can "
                            "be converted between by K4VTimeConverter.")
        .value("UTC", Zone::Utc)
        .value("LOCAL", Zone::Local)
        .value("EST", Zone::Est)
        .value("SERVER", Zone::Server)
        .export_values();
}

} // namespace python
} // namespace tavrix2
