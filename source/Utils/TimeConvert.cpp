// Date and time conversion. This is the only file of the module that uses the
// interpreter's datetime C interface (PyDateTimeAPI is a per-file static).

#include "Utils/TimeConvert.h"

#include <Python.h>
#include <datetime.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/python.hpp>
#include <vantrel/CK4VDateUtils.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "Utils/ErrUtils.h"
#include "registration.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

namespace pt = boost::posix_time;
namespace bpc = boost::python::converter;

// Spans are built and read in microseconds: a tick is one.
static_assert(pt::time_duration::ticks_per_second() == 1000000, "spans count microseconds");

struct ptime_from_python_datetime
{
    static void *convertible(PyObject *object)
    {
        return PyDateTime_Check(object) ? object : nullptr;
    }

    static void construct(PyObject *object, bpc::rvalue_from_python_stage1_data *data)
    {
        // The date type checks its fields (years 1400..9999) and throws
        // std::out_of_range, which reaches Python as IndexError. The time zone
        // and the fold are not read: an aware value keeps its wall-clock fields.
        const boost::gregorian::date date(PyDateTime_GET_YEAR(object),
                                          PyDateTime_GET_MONTH(object),
                                          PyDateTime_GET_DAY(object));
        const pt::time_duration timeOfDay =
            pt::time_duration(PyDateTime_DATE_GET_HOUR(object), PyDateTime_DATE_GET_MINUTE(object),
                              PyDateTime_DATE_GET_SECOND(object)) +
            pt::microseconds(PyDateTime_DATE_GET_MICROSECOND(object));
        void *storage =
            reinterpret_cast<bpc::rvalue_from_python_storage<pt::ptime> *>(data)->storage.bytes;
        new (storage) pt::ptime(date, timeOfDay);
        data->convertible = storage;
    }
};

struct ptime_to_python_datetime
{
    static PyObject *convert(const pt::ptime &t)
    {
        if (t.is_special())
        {
            // Not a date and time at all (not-a-date-time or an infinity).
            PyErr_SetString(PyExc_ValueError, Strings::getErrorConvertTime().c_str());
            return nullptr;
        }
        const boost::gregorian::date date = t.date();
        const pt::time_duration timeOfDay = t.time_of_day();
        return PyDateTime_FromDateAndTime(
            static_cast<int>(date.year()), static_cast<int>(date.month()),
            static_cast<int>(date.day()), static_cast<int>(timeOfDay.hours()),
            static_cast<int>(timeOfDay.minutes()), static_cast<int>(timeOfDay.seconds()),
            static_cast<int>(timeOfDay.fractional_seconds()));
    }
};

// The largest span time_duration holds: the tick counts at the very ends of its
// 64-bit range stand for its special values.
const char kSpanOutOfRange[] = "Time span out of range";

struct tduration_from_python_delta
{
    static void *convertible(PyObject *object)
    {
        return PyDelta_Check(object) ? object : nullptr;
    }

    static void construct(PyObject *object, bpc::rvalue_from_python_stage1_data *data)
    {
        const std::int64_t days = PyDateTime_DELTA_GET_DAYS(object);
        const std::int64_t seconds = PyDateTime_DELTA_GET_SECONDS(object);
        const std::int64_t micros = PyDateTime_DELTA_GET_MICROSECONDS(object);
        std::int64_t total = 0;
        bool overflow = __builtin_mul_overflow(days, std::int64_t(86400000000), &total);
        overflow = overflow || __builtin_add_overflow(total, seconds * 1000000 + micros, &total);
        const std::int64_t largest = std::numeric_limits<std::int64_t>::max() - 2;
        const std::int64_t smallest = std::numeric_limits<std::int64_t>::min() + 1;
        if (overflow || total > largest || total < smallest)
        {
            PyErr_SetString(PyExc_OverflowError, kSpanOutOfRange);
            boost::python::throw_error_already_set();
        }
        void *storage =
            reinterpret_cast<bpc::rvalue_from_python_storage<pt::time_duration> *>(data)
                ->storage.bytes;
        new (storage) pt::time_duration(pt::microseconds(total));
        data->convertible = storage;
    }
};

struct tduration_to_python_delta
{
    static PyObject *convert(pt::time_duration d)
    {
        if (d.is_special())
        {
            PyErr_SetString(PyExc_ValueError, Strings::getErrorConvertTime().c_str());
            return nullptr;
        }
        // Whole seconds and microseconds, each with the sign of d; the days are
        // the floor of the seconds over a day, the constructor normalises the
        // rest (-0.5 s becomes days -1, seconds 86399, microseconds 500000).
        const std::int64_t totalSeconds = d.total_seconds();
        std::int64_t days = totalSeconds / 86400;
        if (totalSeconds % 86400 < 0)
            --days;
        const std::int64_t seconds = totalSeconds - days * 86400;
        return PyDelta_FromDSU(static_cast<int>(days), static_cast<int>(seconds),
                               static_cast<int>(d.fractional_seconds()));
    }
};

} // namespace

void initTimeConvert()
{
    // Imported first on its own: PyDateTime_IMPORT turns any failure to import
    // the module into an ImportError of its own, and an interrupt (Ctrl-C) while
    // the module loads must leave as the KeyboardInterrupt it is.
    boost::python::handle<> datetime(PyImport_ImportModule("datetime"));
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI)
        boost::python::throw_error_already_set();

    bpc::registry::push_back(&ptime_from_python_datetime::convertible,
                             &ptime_from_python_datetime::construct,
                             boost::python::type_id<pt::ptime>());
    boost::python::to_python_converter<pt::ptime, ptime_to_python_datetime>();
    bpc::registry::push_back(&tduration_from_python_delta::convertible,
                             &tduration_from_python_delta::construct,
                             boost::python::type_id<pt::time_duration>());
    boost::python::to_python_converter<pt::time_duration, tduration_to_python_delta>();
}

boost::python::object oleToPythonDateTime(double oleDate)
{
    std::tm fields;
    std::memset(&fields, 0, sizeof fields);
    if (!CK4VDateUtils::OleTimeToCTime(oleDate, &fields))
        raiseError(PyExc_ValueError, Strings::getErrorConvertTime());
    pt::ptime value;
    std::optional<std::string> outOfRange;
    try
    {
        value = pt::ptime_from_tm(fields);
    }
    catch (const std::out_of_range &e)
    {
        outOfRange = e.what();
    }
    // Raised after the catch block: raising may run Python code.
    if (outOfRange)
        raiseError(PyExc_IndexError, *outOfRange);
    return boost::python::object(value);
}

double pythonDateTimeToOle(const boost::python::object &value, bool optional)
{
    double date = 0.0;
    if (optional && value.is_none())
        return date;
    boost::python::extract<pt::ptime> extractor(value);
    if (!extractor.check())
        raiseError(PyExc_ValueError, Strings::getErrorExpectedDateTime());
    std::tm fields;
    std::optional<std::string> outOfRange;
    try
    {
        // to_tm drops the fraction of the second.
        fields = pt::to_tm(extractor());
    }
    catch (const std::out_of_range &e)
    {
        outOfRange = e.what();
    }
    // Raised after the catch block: raising may run Python code.
    if (outOfRange)
        raiseError(PyExc_IndexError, *outOfRange);
    if (!CK4VDateUtils::CTimeToOleTime(&fields, &date))
        raiseError(PyExc_ValueError, Strings::getErrorConvertTime());
    return date;
}

} // namespace python
} // namespace tavrix2
