// Errors of the price-history and quotes libraries as Python exceptions, over
// counting fakes and over the stand-in's own error objects.

#include <dorlinth/IError.h>
#include <halvorn/IError.h>

#include <atomic>
#include <ostream>
#include <string>

#include "PythonTest.h"
#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"

using namespace roviveve_test;
using tavrix2::python::processError;
namespace bp = boost::python;

extern "C" {
// Each standin error starts with one reference; the live counts let tests see when the standin
// frees one.
dorlinth::IError *standin_dorlinth_createError(int code, int subCode, const char *message);
long standin_dorlinth_liveErrorCount();
// Going by the standin tests below, the created error keeps the nested error's creation reference.
halvorn::IError *standin_halvorn_createError(int code, const char *message, dorlinth::IError *nested);
long standin_halvorn_liveErrorCount();
}

namespace {

/// A quotes-library error that counts its references and never destroys itself.
class FakeDorlinthError : public dorlinth::IError
{
public:
    // The message pointer is kept as given, null included.
    FakeDorlinthError(int code, int subCode, const char *message)
        : mCode(code), mSubCode(subCode), mMessage(message)
    {
    }
    long addRef() override { return ++refs; }
    // Counts calls to release on their own, so a test can check that release was called exactly
    // once, not only where the count ended.
    long release() override
    {
        ++releases;
        return --refs;
    }
    const char *getMessage() override { return mMessage; }
    // Any int is cast to Code, so unknown values such as 11 or -1 reach processError unchanged.
    Code getCode() override { return static_cast<Code>(mCode); }
    int getSubCode() override { return mSubCode; }

    std::atomic<long> refs{1};
    std::atomic<long> releases{0};

private:
    int mCode;
    int mSubCode;
    const char *mMessage;
};

/// A price-history error that counts its references; its nested error, when
/// set, is handed out with a reference added as the library does.
class FakeHalvornError : public halvorn::IError
{
public:
    FakeHalvornError(int code, const char *message, FakeDorlinthError *nested)
        : mCode(code), mMessage(message), mNested(nested)
    {
    }
    long addRef() override { return ++refs; }
    long release() override
    {
        ++releases;
        return --refs;
    }
    const char *getMessage() override { return mMessage; }
    Code getCode() override { return static_cast<Code>(mCode); }
    // Adds a reference before handing the nested error out, so the caller owns one reference and
    // must release it; the nested refs check below relies on that.
    dorlinth::IError *getDorlinthError() override
    {
        if (mNested)
            mNested->addRef();
        return mNested;
    }

    std::atomic<long> refs{1};
    std::atomic<long> releases{0};

private:
    int mCode;
    const char *mMessage;
    FakeDorlinthError *mNested;
};

/// Runs processError and gives the pending Python error as "Type: text", or
/// "returned" when it returned normally.
template <class Error>
std::string translate(Error *error, bool release)
{
    // processError reports through a pending Python error and error_already_set; a normal return
    // must leave no error pending.
    try
    {
        processError(error, release);
    }
    catch (const bp::error_already_set &)
    {
        // Compares the exact type object, so a subclass of Exception would fail here.
        EXPECT_EQ(PyErr_Occurred(), PyExc_Exception) << "exactly Exception";
        // Formats the pending error as Type: text for the comparisons.
        return takePythonError();
    }
    EXPECT_FALSE(PyErr_Occurred());
    return "returned";
}

struct DorlinthCase
{
    const char *name;
    int code;
    const char *message;
    bool release;
    const char *expected;
};

// Prints a case by its name in failure output instead of its raw bytes.
inline void PrintTo(const DorlinthCase &c, std::ostream *os) { *os << c.name; }

class DorlinthErrorTest : public PythonTest, public ::testing::WithParamInterface<DorlinthCase>
{
};

} // namespace

TEST_P(DorlinthErrorTest, RaisesTheTextOfItsCodeAndReleasesWhenAsked)
{
    const DorlinthCase &c = GetParam();
    FakeDorlinthError error(c.code, 42, c.message);
    // With subcode 42, code 7 and message m, the text is Dorlinth error: m code: QuotesNotFound
    // subcode: 42.
    EXPECT_EQ(translate(&error, c.release), c.expected);
    // Released exactly once when asked and never otherwise, whatever the code, unknown ones
    // included.
    EXPECT_EQ(error.releases, c.release ? 1 : 0);
    // refs starts at 1, so one release leaves 0 and no release leaves 1.
    EXPECT_EQ(error.refs, c.release ? 0 : 1);
}

// Codes 0 to 10 map to their names; 11 and -1 give the bare UnknownError, and a null message
// leaves an empty field, hence the two spaces.
INSTANTIATE_TEST_SUITE_P(
    Codes, DorlinthErrorTest,
    ::testing::Values(
        DorlinthCase{"locked", 0, "m", true, "Exception: Dorlinth error: m code: Locked subcode: 42"},
        DorlinthCase{"catalogBusy", 1, "m", true,
                     "Exception: Dorlinth error: m code: QuotesCatalogBusy subcode: 42"},
        DorlinthCase{"cacheBusy", 2, "m", true,
                     "Exception: Dorlinth error: m code: QuotesCacheBusy subcode: 42"},
        DorlinthCase{"cacheCorrupted", 3, "m", true,
                     "Exception: Dorlinth error: m code: QuotesCacheCorrupted subcode: 42"},
        DorlinthCase{"serverConnection", 4, "m", true,
                     "Exception: Dorlinth error: m code: QuotesServerConnectionError subcode: 42"},
        DorlinthCase{"loading", 5, "m", true,
                     "Exception: Dorlinth error: m code: LoadingError subcode: 42"},
        DorlinthCase{"loader", 6, "m", true,
                     "Exception: Dorlinth error: m code: QuotesLoaderError subcode: 42"},
        DorlinthCase{"notFound", 7, "m", true,
                     "Exception: Dorlinth error: m code: QuotesNotFound subcode: 42"},
        DorlinthCase{"badArgument", 8, "m", true,
                     "Exception: Dorlinth error: m code: BadArgument subcode: 42"},
        DorlinthCase{"other", 9, "m", true, "Exception: Dorlinth error: m code: OtherError subcode: 42"},
        DorlinthCase{"limitReached", 10, "m", true,
                     "Exception: Dorlinth error: m code: LimitReached subcode: 42"},
        DorlinthCase{"unknownCode", 11, "m", true, "Exception: UnknownError"},
        DorlinthCase{"negativeCode", -1, "m", true, "Exception: UnknownError"},
        DorlinthCase{"nullMessage", 3, nullptr, true,
                     "Exception: Dorlinth error:  code: QuotesCacheCorrupted subcode: 42"},
        DorlinthCase{"notReleased", 7, "m", false,
                     "Exception: Dorlinth error: m code: QuotesNotFound subcode: 42"},
        DorlinthCase{"unknownNotReleased", 11, "m", false, "Exception: UnknownError"}),
    [](const ::testing::TestParamInfo<DorlinthCase> &info) { return info.param.name; });

namespace {

struct HalvornCase
{
    const char *name;
    int code;
    const char *message;
    int nestedCode; // -100: no nested error
    bool release;
    const char *expected;
};

inline void PrintTo(const HalvornCase &c, std::ostream *os) { *os << c.name; }

class HalvornErrorTest : public PythonTest, public ::testing::WithParamInterface<HalvornCase>
{
};

} // namespace

TEST_P(HalvornErrorTest, RaisesTheTextOfItsCodeAndReleasesWhenAsked)
{
    const HalvornCase &c = GetParam();
    // The nested error exists in every case but is linked only when nestedCode is not -100.
    FakeDorlinthError nested(c.nestedCode, 3, "nested");
    FakeHalvornError error(c.code, c.message, c.nestedCode == -100 ? nullptr : &nested);
    EXPECT_EQ(translate(&error, c.release), c.expected);
    EXPECT_EQ(error.releases, c.release ? 1 : 0);
    // Whatever the case, the nested count ends where it began: each reference getDorlinthError
    // added was given back.
    EXPECT_EQ(nested.refs, 1) << "a nested error taken out is released once";
    // Only code 0 with a nested error takes the nested error out, and it is released once even
    // when the outer error is not.
    EXPECT_EQ(nested.releases, c.code == 0 && c.nestedCode != -100 ? 1 : 0);
}

// Code 0 reports the nested error's text instead of its own; other codes use their own message and
// ignore the nested error, as in notReady.
INSTANTIATE_TEST_SUITE_P(
    Codes, HalvornErrorTest,
    ::testing::Values(
        HalvornCase{"nestedError", 0, "m", 7, true,
                    "Exception: Dorlinth error: nested code: QuotesNotFound subcode: 3"},
        HalvornCase{"nestedErrorNotReleased", 0, "m", 7, false,
                    "Exception: Dorlinth error: nested code: QuotesNotFound subcode: 3"},
        HalvornCase{"nestedUnknownCode", 0, "m", 11, true, "Exception: UnknownError"},
        // Code 0 without its nested error is still a failure.
        HalvornCase{"noNestedError", 0, "m", -100, true, "Exception: UnknownError"},
        HalvornCase{"noNestedErrorNotReleased", 0, "m", -100, false, "Exception: UnknownError"},
        HalvornCase{"notReady", 1, "m", 7, true, "Exception: Halvorn error: m code: NotReady"},
        HalvornCase{"badArguments", 2, "m", -100, true,
                    "Exception: Halvorn error: m code: BadArguments"},
        HalvornCase{"other", 3, "m", -100, true, "Exception: Halvorn error: m code: OtherError"},
        HalvornCase{"unknownCode", 4, "m", -100, true, "Exception: UnknownError"},
        HalvornCase{"negativeCode", -1, "m", -100, true, "Exception: UnknownError"},
        HalvornCase{"nullMessage", 2, nullptr, -100, true,
                    "Exception: Halvorn error:  code: BadArguments"},
        HalvornCase{"notReleased", 3, "m", -100, false, "Exception: Halvorn error: m code: OtherError"}),
    [](const ::testing::TestParamInfo<HalvornCase> &info) { return info.param.name; });

TEST_F(PythonTest, NullErrorsReturnWithNothingRaised)
{
    // A null error gives a normal return with no Python error set, for both libraries.
    EXPECT_EQ(translate<dorlinth::IError>(nullptr, true), "returned");
    EXPECT_EQ(translate<halvorn::IError>(nullptr, true), "returned");
}

TEST(LibraryErrorLockTest, TakesTheInterpreterLockItselfToSetTheError)
{
    // Called here without the lock: the error is set on this thread all the same.
    tavrix2::python::GILSafety gil;
    // Code 9 with subcode 1 yields OtherError subcode: 1 in the expected text.
    FakeDorlinthError error(9, 1, "x");
    bool raised = false;
    {
        // Gives the interpreter lock up, so processError runs without it and must take the lock
        // itself.
        tavrix2::python::WGILSafety noLock;
        try
        {
            processError(&error, true);
        }
        catch (const bp::error_already_set &)
        {
            raised = true;
        }
    }
    // Checked after the inner scope has taken the lock back, so the pending error can be read
    // here.
    EXPECT_TRUE(raised);
    EXPECT_EQ(takePythonError(), "Exception: Dorlinth error: x code: OtherError subcode: 1");
    EXPECT_EQ(error.releases, 1);
}

// --- The stand-in's error objects ------------------------------------------------

TEST(StandinErrorTest, QuotesErrorCarriesItsFieldsAndCountsReferences)
{
    // Measured against a baseline, because other tests may leave standin errors alive.
    const long live = standin_dorlinth_liveErrorCount();
    dorlinth::IError *error = standin_dorlinth_createError(7, 12, "not here");
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), live + 1);
    EXPECT_STREQ(error->getMessage(), "not here");
    EXPECT_EQ(error->getCode(), dorlinth::IError::Code::QuotesNotFound);
    EXPECT_EQ(error->getSubCode(), 12);
    // A standin error starts with one reference, so addRef returns 2.
    EXPECT_EQ(error->addRef(), 2);
    EXPECT_EQ(error->release(), 1);
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), live + 1);
    {
        // AutoRelease gives back the creation reference at the end of the scope, which frees the
        // error.
        AutoRelease<dorlinth::IError> guard(error);
    }
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), live);

    dorlinth::IError *silent = standin_dorlinth_createError(1, 0, nullptr);
    // A null message comes back as null, not as an empty string.
    EXPECT_EQ(silent->getMessage(), nullptr);
    // DefaultCustomDeleter frees it too, as the unchanged live count shows.
    tavrix2::python::DefaultCustomDeleter(silent);
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), live);
}

TEST(StandinErrorTest, PriceHistoryErrorHandsOutItsNestedErrorWithAReference)
{
    const long liveQuotes = standin_dorlinth_liveErrorCount();
    const long liveHistory = standin_halvorn_liveErrorCount();
    // The nested error is created inline and never released here, so the history error owns its
    // creation reference.
    halvorn::IError *error = standin_halvorn_createError(
        0, "history", standin_dorlinth_createError(4, 2, "connection"));
    EXPECT_EQ(error->getCode(), halvorn::IError::Code::DorlinthError);
    EXPECT_STREQ(error->getMessage(), "history");
    dorlinth::IError *nested = error->getDorlinthError();
    ASSERT_NE(nested, nullptr);
    EXPECT_STREQ(nested->getMessage(), "connection");
    // Freeing the history error gives back its reference to the nested error; the one
    // getDorlinthError added still keeps it alive until the release below.
    error->release();
    EXPECT_EQ(standin_halvorn_liveErrorCount(), liveHistory);
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), liveQuotes + 1) << "our reference keeps it";
    nested->release();
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), liveQuotes);

    halvorn::IError *plain = standin_halvorn_createError(2, nullptr, nullptr);
    // Without a nested error, getDorlinthError answers null.
    EXPECT_EQ(plain->getDorlinthError(), nullptr);
    EXPECT_EQ(plain->getMessage(), nullptr);
    tavrix2::python::DefaultCustomDeleter(plain);
    EXPECT_EQ(standin_halvorn_liveErrorCount(), liveHistory);
}

TEST_F(PythonTest, StandinErrorsAreTranslatedAndFreed)
{
    const long liveQuotes = standin_dorlinth_liveErrorCount();
    const long liveHistory = standin_halvorn_liveErrorCount();

    // Code 0 translates the nested quotes error; with release true, both the history error and the
    // nested error it held end up freed, as the live counts at the end show.
    EXPECT_EQ(translate(standin_halvorn_createError(0, "h", standin_dorlinth_createError(7, 5, "q")),
                        true),
              "Exception: Dorlinth error: q code: QuotesNotFound subcode: 5");
    // Code 1 uses the history error's own text, with no nested error.
    EXPECT_EQ(translate(standin_halvorn_createError(1, "h", nullptr), true),
              "Exception: Halvorn error: h code: NotReady");
    EXPECT_EQ(translate(standin_dorlinth_createError(10, 1, "q"), true),
              "Exception: Dorlinth error: q code: LimitReached subcode: 1");

    dorlinth::IError *kept = standin_dorlinth_createError(2, 0, "q");
    EXPECT_EQ(translate(kept, false), "Exception: Dorlinth error: q code: QuotesCacheBusy subcode: 0");
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), liveQuotes + 1) << "not released when not asked";
    // Released here, because processError was told not to release it.
    kept->release();

    // Every standin error created in this test has been freed.
    EXPECT_EQ(standin_dorlinth_liveErrorCount(), liveQuotes);
    EXPECT_EQ(standin_halvorn_liveErrorCount(), liveHistory);
}
