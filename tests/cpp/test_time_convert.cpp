// Dates: the stand-in's CK4VDateUtils, the datetime/timedelta converters and the
// OLE-date rule in both directions.

#include <vantrel/CK4VDateUtils.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

#include "BridgeFakes.h"
#include "Utils/TimeConvert.h"

using namespace roviveve_test;
using tavrix2::python::oleToPythonDateTime;
using tavrix2::python::pythonDateTimeToOle;
namespace bp = boost::python;

// Tests the conversions between calendar fields, OLE date numbers and Python datetime and
// timedelta objects. CK4VDateUtils is checked directly in both directions, including two rules:
// the sign of a negative OLE number applies only to its day part, and times round to the nearest
// second. Parameterised cases then evaluate Python expressions through BridgeTest and compare
// either a repr or a "Type: message" error text. Finally, oleToPythonDateTime and
// pythonDateTimeToOle are tested one way each, round-tripped, and run while
// standin_vantrel_failDateConversions makes the underlying conversions fail.
extern "C" void standin_vantrel_failDateConversions(int fail);

namespace {

// These are the exact error texts seen on the Python side for years before 1400, for conversions
// the library refuses and for arguments that are not a datetime.
const char *const kYearRange = "IndexError: Year is out of valid range: 1400..9999";
const char *const kConvertTime = "ValueError: Can't convert time";
const char *const kExpected = "ValueError: Expected DateTime type";

/// Makes the stand-in's date conversions fail for the length of a scope.
class FailingDateConversions
{
public:
    // Failures are on for the object's lifetime and the destructor turns them off, so a failed
    // assertion or an exception cannot leave later tests with broken conversions.
    FailingDateConversions() { standin_vantrel_failDateConversions(1); }
    ~FailingDateConversions() { standin_vantrel_failDateConversions(0); }
};

std::tm fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm t;
    // Zeroing first clears the fields not set here, such as the weekday, the day of the year and
    // the DST flag.
    std::memset(&t, 0, sizeof t);
    // std::tm counts years from 1900 and months from zero, so fields(2024, 1, 2) stores 124 and 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// --- The stand-in's date utilities ------------------------------------------

struct OleCase
{
    const char *name;
    double ole;
    int year, month, day, hour, minute, second;
    int weekday; // 0 is Sunday
};

inline void PrintTo(const OleCase &c, std::ostream *os) { *os << c.name; }

class OleToFieldsTest : public ::testing::TestWithParam<OleCase>
{
};

} // namespace

TEST_P(OleToFieldsTest, FillsTheCalendarFields)
{
    const OleCase &c = GetParam();
    // The fields start non-zero, so a field the conversion leaves unwritten fails any case that
    // expects zero there.
    std::tm t = fields(1, 1, 1, 1, 1, 1);
    ASSERT_TRUE(CK4VDateUtils::OleTimeToCTime(c.ole, &t));
    EXPECT_EQ(t.tm_year + 1900, c.year);
    EXPECT_EQ(t.tm_mon + 1, c.month);
    EXPECT_EQ(t.tm_mday, c.day);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.minute);
    EXPECT_EQ(t.tm_sec, c.second);
    EXPECT_EQ(t.tm_wday, c.weekday);
}

// Worked examples. 11045 s is 3:04:05, so 45293 + 11045/86400 is 2024-01-02 03:04:05. For
// 45293.9999999, 0.9999999 × 86400 ≈ 86399.991 s, which rounds to 86400 and carries into
// 2024-01-03 00:00. -1.25 is day -1 plus a quarter day, 1899-12-29 06:00, not the 18:00 that plain
// subtraction would give. -0.5 is day zero at 12:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, OleToFieldsTest,
    ::testing::Values(
        OleCase{"epoch", 0.0, 1899, 12, 30, 0, 0, 0, 6},
        OleCase{"oneDay", 1.0, 1899, 12, 31, 0, 0, 0, 0},
        // Before the epoch the sign covers the days only: -1.25 is the day before, 06:00.
        OleCase{"beforeEpochSignRule", -1.25, 1899, 12, 29, 6, 0, 0, 5},
        OleCase{"negativeFractionOfDayZero", -0.5, 1899, 12, 30, 12, 0, 0, 6},
        // Each of these is a hair below its exact value as a double, so truncation
        // would give the second before.
        OleCase{"roundsToTheNearestSecond", 2958465.0 + 43201.0 / 86400, 9999, 12, 31, 12, 0, 1, 5},
        OleCase{"roundsOneSecond", 1.0 + 1.0 / 86400, 1899, 12, 31, 0, 0, 1, 0},
        OleCase{"roundsTheLastSecondOfADay", 45293.0 + 86399.0 / 86400, 2024, 1, 2, 23, 59, 59, 2},
        OleCase{"roundsUpIntoTheNextDay", 45293.9999999, 2024, 1, 3, 0, 0, 0, 3},
        OleCase{"ordinaryDate", 45293.0 + 11045.0 / 86400, 2024, 1, 2, 3, 4, 5, 2},
        OleCase{"firstSupportedDay", -657434.0, 100, 1, 1, 0, 0, 0, 5},
        OleCase{"lastSupportedSecond", 2958465.0 + 86399.0 / 86400, 9999, 12, 31, 23, 59, 59, 5}),
    [](const ::testing::TestParamInfo<OleCase> &info) { return info.param.name; });

TEST(OleToFieldsFailureTest, DatesOutsideTheSupportedRangeAndBadArgumentsFail)
{
    std::tm t = fields(2000, 1, 1);
    // -657435 and 2958466 lie one day outside the supported range. 2958465.9999999 fails because
    // rounding carries it past the last second of 9999.
    for (double ole : {-657435.0, 2958466.0, 2958465.9999999, 1e7, -1e7, 1e300,
                       std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(CK4VDateUtils::OleTimeToCTime(ole, &t)) << ole;
    // A null output pointer makes the call return false instead of writing through it.
    EXPECT_FALSE(CK4VDateUtils::OleTimeToCTime(0.0, nullptr));
}

TEST(FieldsToOleTest, ConvertsAndRoundTrips)
{
    struct
    {
        std::tm t;
        double ole;
    } cases[] = {
        {fields(1899, 12, 30), 0.0},
        {fields(1899, 12, 29, 6), -1.25},
        {fields(1899, 12, 30, 12), 0.5},
        {fields(2024, 1, 2, 3, 4, 5), 45293.0 + 11045.0 / 86400},
        {fields(100, 1, 1), -657434.0},
        {fields(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400},
    };
    for (auto &c : cases)
    {
        // The output starts at a value no case expects, so a call that reports success without
        // writing it fails the comparison.
        double ole = 12345.0;
        ASSERT_TRUE(CK4VDateUtils::CTimeToOleTime(&c.t, &ole)) << c.ole;
        EXPECT_NEAR(ole, c.ole, 1e-9);
        // Converting back must give exactly the fields that went in.
        std::tm back = fields(1, 1, 1);
        ASSERT_TRUE(CK4VDateUtils::OleTimeToCTime(ole, &back));
        EXPECT_EQ(std::make_tuple(back.tm_year, back.tm_mon, back.tm_mday, back.tm_hour,
                                  back.tm_min, back.tm_sec),
                  std::make_tuple(c.t.tm_year, c.t.tm_mon, c.t.tm_mday, c.t.tm_hour, c.t.tm_min,
                                  c.t.tm_sec))
            << c.ole;
    }
}

TEST(FieldsToOleTest, InvalidFieldsAndBadArgumentsFail)
{
    // Each entry breaks one rule. Years 99 and 10000 fall outside 100..9999, 2023-02-29 is not a
    // leap day, months 13 and 0 become tm_mon 12 and -1, and April has 30 days. Day 0, hour 24,
    // minute 60, second 60 and hour -1 are out of range.
    std::tm bad[] = {fields(99, 12, 31),  fields(10000, 1, 1),   fields(2023, 2, 29),
                     fields(2024, 13, 1), fields(2024, 0, 1),    fields(2024, 4, 31),
                     fields(2024, 1, 0),  fields(2024, 1, 1, 24), fields(2024, 1, 1, 0, 60),
                     fields(2024, 1, 1, 0, 0, 60), fields(2024, 1, 1, -1)};
    for (const std::tm &t : bad)
    {
        double ole = 0.0;
        EXPECT_FALSE(CK4VDateUtils::CTimeToOleTime(&t, &ole))
            << t.tm_year + 1900 << "-" << t.tm_mon + 1 << "-" << t.tm_mday << " " << t.tm_hour
            << ":" << t.tm_min << ":" << t.tm_sec;
    }
    // The same date in a leap year is accepted, so the 2023 failure comes from the leap-year
    // check.
    std::tm leapDay = fields(2024, 2, 29);
    double ole = 0.0;
    EXPECT_TRUE(CK4VDateUtils::CTimeToOleTime(&leapDay, &ole));
    // A null pointer in either argument fails.
    EXPECT_FALSE(CK4VDateUtils::CTimeToOleTime(nullptr, &ole));
    EXPECT_FALSE(CK4VDateUtils::CTimeToOleTime(&leapDay, nullptr));
}

// --- The converters -----------------------------------------------------------

namespace {

struct ConverterCase
{
    const char *name;
    const char *expression; // evaluated with the test module as `bt`
    const char *expected;   // repr of the result, or "Type: message"; a trailing
                            // "..." compares only what comes before it
};

inline void PrintTo(const ConverterCase &c, std::ostream *os) { *os << c.name; }

class ConverterTest : public BridgeTest, public ::testing::WithParamInterface<ConverterCase>
{
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        // Each case runs in a namespace that holds these datetime names, two subclasses and
        // outcome. outcome turns a call into its repr, or into the exception's type name and
        // message.
        exec(R"(
from datetime import datetime, date, timedelta, timezone
class MyDateTime(datetime):
    pass
class MyDelta(timedelta):
    pass
def outcome(call):
    try:
        return repr(call())
    except Exception as error:
        return type(error).__name__ + ': ' + str(error)
)");
    }
};

void expectOutcome(const std::string &actual, const std::string &expected)
{
    const std::string ellipsis = "...";
    // A trailing "..." turns the check into a prefix match on the text before the dots. The length
    // test means an expected value of just "..." is compared whole.
    if (expected.size() > ellipsis.size() &&
        expected.compare(expected.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
        EXPECT_EQ(actual.substr(0, expected.size() - ellipsis.size()),
                  expected.substr(0, expected.size() - ellipsis.size()))
            << actual;
    else
        EXPECT_EQ(actual, expected);
}

} // namespace

TEST_P(ConverterTest, ConvertsLikePython)
{
    // The expression is wrapped in a lambda so that outcome catches any exception inside Python
    // and text comes back either way.
    expectOutcome(evalString(std::string("outcome(lambda: ") + GetParam().expression + ")"),
                  GetParam().expected);
}

// Aware datetimes keep their wall-clock time and lose the zone, so 12:00 at +02:00 comes back as a
// naive 12:00. A date or None fails argument matching, and 1399 raises the year-range error.
INSTANTIATE_TEST_SUITE_P(
    DateTimes, ConverterTest,
    ::testing::Values(
        ConverterCase{"roundTripToTheMicrosecond", "bt.echo_ptime(datetime(2024, 1, 2, 3, 4, 5, 678901))",
                      "datetime.datetime(2024, 1, 2, 3, 4, 5, 678901)"},
        ConverterCase{"awareKeepsItsWallClock",
                      "bt.echo_ptime(datetime(2024, 1, 2, 12, 0, tzinfo=timezone(timedelta(hours=2))))",
                      "datetime.datetime(2024, 1, 2, 12, 0)"},
        ConverterCase{"subclassAccepted", "bt.echo_ptime(MyDateTime(2020, 5, 6, 7, 8, 9))",
                      "datetime.datetime(2020, 5, 6, 7, 8, 9)"},
        ConverterCase{"dateRefused", "bt.echo_ptime(date(2020, 1, 1))",
                      "ArgumentError: Python argument types in..."},
        ConverterCase{"noneRefused", "bt.echo_ptime(None)",
                      "ArgumentError: Python argument types in..."},
        ConverterCase{"firstYear", "bt.echo_ptime(datetime(1400, 1, 1))",
                      "datetime.datetime(1400, 1, 1, 0, 0)"},
        ConverterCase{"lastMoment", "bt.echo_ptime(datetime(9999, 12, 31, 23, 59, 59, 999999))",
                      "datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)"},
        ConverterCase{"yearBeforeTheRange", "bt.echo_ptime(datetime(1399, 12, 31))", kYearRange},
        ConverterCase{"notADateTime", "bt.not_a_date_time()", kConvertTime}),
    [](const ::testing::TestParamInfo<ConverterCase> &info) { return info.param.name; });

// Spans count microseconds: one second is 1000000 and one day is 86400000000. 91810250000 is 86400
// s plus 5410.25 s, giving days=1, seconds=5410, microseconds=250000. -500000 shows Python's
// normalisation to days=-1 plus 86399.5 s. 106751991 days still converts, but one more day in
// either direction overflows.
INSTANTIATE_TEST_SUITE_P(
    Spans, ConverterTest,
    ::testing::Values(
        ConverterCase{"minusOneSecond", "bt.duration_ticks(timedelta(seconds=-1))", "-1000000"},
        ConverterCase{"minusOneDay", "bt.duration_ticks(timedelta(days=-1))", "-86400000000"},
        ConverterCase{"microseconds", "bt.duration_ticks(timedelta(days=1, seconds=2, microseconds=3))",
                      "86402000003"},
        ConverterCase{"minus24Hours", "bt.make_duration(-86400000000)", "datetime.timedelta(days=-1)"},
        ConverterCase{"minusHalfSecond", "bt.make_duration(-500000)",
                      "datetime.timedelta(days=-1, seconds=86399, microseconds=500000)"},
        ConverterCase{"overADay", "bt.make_duration(91810250000)",
                      "datetime.timedelta(days=1, seconds=5410, microseconds=250000)"},
        ConverterCase{"subclassAccepted", "bt.echo_duration(MyDelta(seconds=90))",
                      "datetime.timedelta(seconds=90)"},
        ConverterCase{"largestDays", "bt.echo_duration(timedelta(days=106751991))",
                      "datetime.timedelta(days=106751991)"},
        ConverterCase{"beyondTheLargest", "bt.echo_duration(timedelta(days=106751992))",
                      "OverflowError: Time span out of range"},
        ConverterCase{"beyondTheSmallest", "bt.echo_duration(timedelta(days=-106751992))",
                      "OverflowError: Time span out of range"},
        ConverterCase{"pythonMaximum", "bt.echo_duration(timedelta.max)",
                      "OverflowError: Time span out of range"},
        ConverterCase{"numberRefused", "bt.echo_duration(5)",
                      "ArgumentError: Python argument types in..."},
        ConverterCase{"infinity", "bt.infinite_duration()", kConvertTime}),
    [](const ::testing::TestParamInfo<ConverterCase> &info) { return info.param.name; });

// --- The OLE-date rule ----------------------------------------------------------

namespace {

struct ToPythonCase
{
    const char *name;
    double ole;
    const char *expected; // repr of the datetime, or "Type: message"
};

inline void PrintTo(const ToPythonCase &c, std::ostream *os) { *os << c.name; }

class OleToPythonTest : public BridgeTest, public ::testing::WithParamInterface<ToPythonCase>
{
};

std::string outcome(const std::function<bp::object()> &call)
{
    try
    {
        // PyObject_Repr returns a new reference, which the handle takes over. An error raised by
        // the call or by repr is caught and returned as its "Type: message" text.
        return bp::extract<std::string>(bp::object(bp::handle<>(PyObject_Repr(call().ptr()))));
    }
    catch (const bp::error_already_set &)
    {
        return takePythonError();
    }
}

} // namespace

TEST_P(OleToPythonTest, GivesANaiveDateTimeInWholeSeconds)
{
    // Sub-second parts do not survive: 11045.4 s past midnight still gives 03:04:05.
    EXPECT_EQ(outcome([] { return oleToPythonDateTime(GetParam().ole); }), GetParam().expected);
    // Whether the call returned or raised, no Python error may remain set afterwards.
    EXPECT_FALSE(PyErr_Occurred());
}

// -182619 is the first day of 1400. -200000 falls before it and raises the year-range error, while
// 1e7 and NaN are rejected by the library conversion itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, OleToPythonTest,
    ::testing::Values(
        ToPythonCase{"zeroIsADate", 0.0, "datetime.datetime(1899, 12, 30, 0, 0)"},
        ToPythonCase{"beforeTheEpoch", -1.25, "datetime.datetime(1899, 12, 29, 6, 0)"},
        ToPythonCase{"rounded", 2958465.0 + 43201.0 / 86400,
                     "datetime.datetime(9999, 12, 31, 12, 0, 1)"},
        ToPythonCase{"ordinary", 45293.0 + 11045.0 / 86400, "datetime.datetime(2024, 1, 2, 3, 4, 5)"},
        ToPythonCase{"subSecondDropped", 45293.0 + 11045.4 / 86400,
                     "datetime.datetime(2024, 1, 2, 3, 4, 5)"},
        ToPythonCase{"lastSecond", 2958465.0 + 86399.0 / 86400,
                     "datetime.datetime(9999, 12, 31, 23, 59, 59)"},
        ToPythonCase{"firstYear", -182619.0, "datetime.datetime(1400, 1, 1, 0, 0)"},
        ToPythonCase{"libraryYearBeforeTheRange", -200000.0, kYearRange},
        ToPythonCase{"libraryCannotConvert", 1e7, kConvertTime},
        ToPythonCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), kConvertTime}),
    [](const ::testing::TestParamInfo<ToPythonCase> &info) { return info.param.name; });

namespace {

struct ToLibraryCase
{
    const char *name;
    const char *value; // Python expression
    bool optional;
    double expected;      // when no error
    const char *error;    // "Type: message", or "" for none
};

inline void PrintTo(const ToLibraryCase &c, std::ostream *os) { *os << c.name; }

class PythonToOleTest : public BridgeTest, public ::testing::WithParamInterface<ToLibraryCase>
{
};

} // namespace

TEST_P(PythonToOleTest, GivesTheLibraryDateOrRaises)
{
    const ToLibraryCase &c = GetParam();
    exec("from datetime import datetime, date, timedelta, timezone\n"
         "class MyDateTime(datetime):\n    pass\n");
    bp::object value = eval(c.value);
    try
    {
        // Reaching the next line means nothing was raised, so the case must expect no error.
        const double ole = pythonDateTimeToOle(value, c.optional);
        EXPECT_STREQ(c.error, "") << "no error raised";
        EXPECT_NEAR(ole, c.expected, 1e-9);
    }
    catch (const bp::error_already_set &)
    {
        EXPECT_EQ(takePythonError(), c.error);
    }
}

// Microseconds are dropped, not rounded, so 12:00:00.999999 still gives 0.5. Aware values convert
// by their wall-clock time, so 12:00 at +02:00 also gives 0.5. With optional set, None gives 0.0,
// but a date or a string is refused either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonToOleTest,
    ::testing::Values(
        ToLibraryCase{"epoch", "datetime(1899, 12, 30)", false, 0.0, ""},
        ToLibraryCase{"beforeTheEpoch", "datetime(1899, 12, 29, 6)", false, -1.25, ""},
        ToLibraryCase{"fractionTruncated", "datetime(1899, 12, 30, 12, 0, 0, 999999)", false, 0.5, ""},
        ToLibraryCase{"ordinary", "datetime(2024, 1, 2, 3, 4, 5)", true, 45293.0 + 11045.0 / 86400, ""},
        ToLibraryCase{"awareWallClock", "datetime(1899, 12, 30, 12, tzinfo=timezone(timedelta(hours=2)))",
                      false, 0.5, ""},
        ToLibraryCase{"subclass", "MyDateTime(1899, 12, 31)", false, 1.0, ""},
        ToLibraryCase{"firstYear", "datetime(1400, 1, 1)", false, -182619.0, ""},
        ToLibraryCase{"noneWhereOptional", "None", true, 0.0, ""},
        ToLibraryCase{"noneWhereRequired", "None", false, 0.0, kExpected},
        ToLibraryCase{"dateRefused", "date(2020, 1, 1)", false, 0.0, kExpected},
        ToLibraryCase{"dateRefusedWhereOptional", "date(2020, 1, 1)", true, 0.0, kExpected},
        ToLibraryCase{"textRefused", "'2020-01-01'", true, 0.0, kExpected},
        ToLibraryCase{"yearBeforeTheRange", "datetime(1399, 12, 31, 23, 59, 59)", false, 0.0, kYearRange}),
    [](const ::testing::TestParamInfo<ToLibraryCase> &info) { return info.param.name; });

TEST_F(BridgeTest, DatesRoundTripToTheWholeSecond)
{
    // The values cover the first year, a time on the day before the epoch, the last second of a
    // day, a leap day and the last supported second. None of them has microseconds, so each must
    // come back equal.
    exec("from datetime import datetime\n"
         "values = [datetime(1400, 1, 1), datetime(1899, 12, 29, 6, 0, 1),\n"
         "          datetime(1899, 12, 30, 23, 59, 59), datetime(2024, 2, 29, 12, 34, 56),\n"
         "          datetime(9999, 12, 31, 23, 59, 59)]\n");
    const bp::object values = ns()["values"];
    for (long i = 0; i < bp::len(values); ++i)
    {
        const bp::object original = values[i];
        const bp::object back = oleToPythonDateTime(pythonDateTimeToOle(original, false));
        EXPECT_TRUE(bp::extract<bool>(back == original)())
            << bp::extract<std::string>(bp::str(original))() << " came back as "
            << bp::extract<std::string>(bp::str(back))();
    }
}

TEST_F(BridgeTest, AFailedLibraryConversionRaisesInBothDirections)
{
    exec("from datetime import datetime\nvalue = datetime(2024, 1, 2)\n");
    // While this object lives every conversion fails, so even a valid 2024 date raises the
    // conversion error in both directions.
    FailingDateConversions failing;
    EXPECT_EQ(outcome([] { return oleToPythonDateTime(45293.0); }), kConvertTime);
    // The flag proves that the exception really happened, so a silent return cannot pass the test.
    bool raised = false;
    try
    {
        pythonDateTimeToOle(ns()["value"], false);
    }
    catch (const bp::error_already_set &)
    {
        raised = true;
        EXPECT_EQ(takePythonError(), kConvertTime);
    }
    EXPECT_TRUE(raised);
}
