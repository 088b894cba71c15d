// The message texts: every getter with its exact text, arguments inserted as
// they are, and texts of any length formatted whole without writing past the
// 4,096-byte buffer.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "strings.h"

using tavrix2::python::Strings;

namespace {

// The getters take different arguments, so each one is wrapped in a lambda with no arguments.
// `name` names the test, and `expected` is the exact text.
struct GetterCase
{
    const char *name;
    std::function<std::string()> get;
    const char *expected;
};

// gtest uses this to print the parameter in failure messages.
std::ostream &operator<<(std::ostream &os, const GetterCase &c)
{
    return os << c.name;
}

// Arguments that contain "%s" or "%d" must come back unchanged, and empty or space-padded
// arguments keep their spaces. For example, `getErrorDorlinthLocked("", -3)` leaves two spaces
// between "error:" and "code:".
const GetterCase kGetters[] = {
    {"getErrorIndexOutOfBounds", [] { return Strings::getErrorIndexOutOfBounds(); }, "Index out of bounds"},
    {"getErrorAttributeNotFound", [] { return Strings::getErrorAttributeNotFound("bid%sx"); }, "Attribute not found 'bid%sx'"},
    {"getUnknownError", [] { return Strings::getUnknownError(); }, "UnknownError"},
    {"getErrorReportUrlNotSupported", [] { return Strings::getErrorReportUrlNotSupported(); }, "Report URL is not supported"},
    {"getErrorReportUrlTooSmallBuffer", [] { return Strings::getErrorReportUrlTooSmallBuffer(); }, "The buffer is too small"},
    {"getErrorReportUrlNotLogged", [] { return Strings::getErrorReportUrlNotLogged(); }, "Session not logged"},
    {"getErrorReportUrlNoSession", [] { return Strings::getErrorReportUrlNoSession(); }, "Session is not valid"},
    {"getErrorReportUrlNoMemory", [] { return Strings::getErrorReportUrlNoMemory(); }, "Not enough memory"},
    {"getErrorReportUrlSsoError", [] { return Strings::getErrorReportUrlSsoError(); }, "Token not received"},
    {"getErrorReportUrlNoAuthId", [] { return Strings::getErrorReportUrlNoAuthId(); }, "Session doesn't have auth id"},
    {"getErrorReportUrlNoSubId", [] { return Strings::getErrorReportUrlNoSubId(); }, "Expected subid, but not given"},
    {"getErrorReportUrlNoAccId", [] { return Strings::getErrorReportUrlNoAccId(); }, "Expected account id, but not given"},
    {"getErrorTokenNotSupported", [] { return Strings::getErrorTokenNotSupported(); }, "Token is not supported"},
    {"getErrorTokenTooSmallBuffer", [] { return Strings::getErrorTokenTooSmallBuffer(); }, "The buffer is too small"},
    {"getErrorTokenNotLogged", [] { return Strings::getErrorTokenNotLogged(); }, "Session not logged"},
    {"getErrorTokenNoSession", [] { return Strings::getErrorTokenNoSession(); }, "Session is not valid"},
    {"getErrorTokenSsoError", [] { return Strings::getErrorTokenSsoError(); }, "Token not received"},
    {"getErrorIteratorEnd", [] { return Strings::getErrorIteratorEnd(); }, "Iterator reached the end of the collection"},
    {"getErrorNotValidTypeSDBI", [] { return Strings::getErrorNotValidTypeSDBI(); }, "Strings, double, boolean and integer only support as value"},
    {"getErrorNotValidTypeSI", [] { return Strings::getErrorNotValidTypeSI(); }, "Strings and integer only support as value"},
    {"getErrorArraysLengthsNotEqueal", [] { return Strings::getErrorArraysLengthsNotEqueal(); }, "Arrays lengths not equeal"},
    {"getErrorColumnNamesMustContainsOnlyString", [] { return Strings::getErrorColumnNamesMustContainsOnlyString(); }, "ColumnNames must contains only string"},
    {"getErrorConditionsMustContainsOnlyK4VRelationalOperators", [] { return Strings::getErrorConditionsMustContainsOnlyK4VRelationalOperators(); }, "conditions must contains only K4VRelationalOperators"},
    {"getErrorOnlyTwoValuesMustBeContainsInValues", [] { return Strings::getErrorOnlyTwoValuesMustBeContainsInValues(); }, "Only 2 values must be contains in values"},
    {"getErrorEventQueueEmpty", [] { return Strings::getErrorEventQueueEmpty(); }, "Event queue is empty"},
    {"getErrorTimeout", [] { return Strings::getErrorTimeout(); }, "time is out"},
    {"getErrorFiledGetDorlinth", [] { return Strings::getErrorFiledGetDorlinth(); }, "Failed to get Dorlinth"},
    {"getErrorUpdateInstrumentsTaskCanceled", [] { return Strings::getErrorUpdateInstrumentsTaskCanceled(); }, "Update instruments task canceled"},
    {"getErrorTimefactoryNullPtr", [] { return Strings::getErrorTimefactoryNullPtr(); }, "Timefractory is nullptr"},
    {"getErrorCantCreatePriceHistoryCommunicatorRequest", [] { return Strings::getErrorCantCreatePriceHistoryCommunicatorRequest(); }, "Cannot create request"},
    {"getErrorCantSendPriceHistoryCommunicatorRequest", [] { return Strings::getErrorCantSendPriceHistoryCommunicatorRequest(); }, "Cannot send request"},
    {"getErrorCanceledPriceHistoryCommunicatorRequest", [] { return Strings::getErrorCanceledPriceHistoryCommunicatorRequest(); }, "Request is canceled"},
    {"getErrorPriceHistoryCommunicatorResponseNull", [] { return Strings::getErrorPriceHistoryCommunicatorResponseNull(); }, "Response is nullptr"},
    {"getErrorExpectedDateTime", [] { return Strings::getErrorExpectedDateTime(); }, "Expected DateTime type"},
    {"getErrorConvertTime", [] { return Strings::getErrorConvertTime(); }, "Can't convert time"},
    {"getErrorSystemPropertyNotFound", [] { return Strings::getErrorSystemPropertyNotFound("Base%dUnit"); }, "System property Base%dUnit not found"},
    {"getErrorDorlinthLocked", [] { return Strings::getErrorDorlinthLocked("", -3); }, "Dorlinth error:  code: Locked subcode: -3"},
    {"getErrorDorlinthQuotesCatalogBusy", [] { return Strings::getErrorDorlinthQuotesCatalogBusy("quotes 37%s", 37); }, "Dorlinth error: quotes 37%s code: QuotesCatalogBusy subcode: 37"},
    {"getErrorDorlinthQuotesCacheBusy", [] { return Strings::getErrorDorlinthQuotesCacheBusy("quotes 38%s", 38); }, "Dorlinth error: quotes 38%s code: QuotesCacheBusy subcode: 38"},
    {"getErrorDorlinthQuotesCacheCorrupted", [] { return Strings::getErrorDorlinthQuotesCacheCorrupted("quotes 39%s", 39); }, "Dorlinth error: quotes 39%s code: QuotesCacheCorrupted subcode: 39"},
    {"getErrorDorlinthQuotesServerConnectionError", [] { return Strings::getErrorDorlinthQuotesServerConnectionError("quotes 40%s", 40); }, "Dorlinth error: quotes 40%s code: QuotesServerConnectionError subcode: 40"},
    {"getErrorDorlinthLoadingError", [] { return Strings::getErrorDorlinthLoadingError("quotes 41%s", 41); }, "Dorlinth error: quotes 41%s code: LoadingError subcode: 41"},
    {"getErrorDorlinthQuotesLoaderError", [] { return Strings::getErrorDorlinthQuotesLoaderError("quotes 42%s", 42); }, "Dorlinth error: quotes 42%s code: QuotesLoaderError subcode: 42"},
    {"getErrorDorlinthQuotesNotFound", [] { return Strings::getErrorDorlinthQuotesNotFound("quotes 43%s", 43); }, "Dorlinth error: quotes 43%s code: QuotesNotFound subcode: 43"},
    {"getErrorDorlinthBadArgument", [] { return Strings::getErrorDorlinthBadArgument("quotes 44%s", 44); }, "Dorlinth error: quotes 44%s code: BadArgument subcode: 44"},
    {"getErrorDorlinthOtherError", [] { return Strings::getErrorDorlinthOtherError("quotes 45%s", 45); }, "Dorlinth error: quotes 45%s code: OtherError subcode: 45"},
    {"getErrorDorlinthLimitReached", [] { return Strings::getErrorDorlinthLimitReached("quotes 46%s", 46); }, "Dorlinth error: quotes 46%s code: LimitReached subcode: 46"},
    {"getErrorHalvornNotReady", [] { return Strings::getErrorHalvornNotReady("not ready: 100%d done"); }, "Halvorn error: not ready: 100%d done code: NotReady"},
    {"getErrorHalvornBadArguments", [] { return Strings::getErrorHalvornBadArguments("bad  arguments "); }, "Halvorn error: bad  arguments  code: BadArguments"},
    {"getErrorHalvornOtherError", [] { return Strings::getErrorHalvornOtherError(""); }, "Halvorn error:  code: OtherError"},
    {"getErrorFromPython", [] { return Strings::getErrorFromPython("Traceback\n  line\n", "onAdded", "/src/x.cpp", 42); }, "Exception Traceback\n  line\n in function 'onAdded' in file '/src/x.cpp' line 42"},
    {"getErrorPureVirtualMethodCalled", [] { return Strings::getErrorPureVirtualMethodCalled("AK4VTableListener::on_added"); }, "Pure virtual method called: 'AK4VTableListener::on_added'"},

};

class StringsGetter : public ::testing::TestWithParam<GetterCase>
{
};

TEST_P(StringsGetter, GivesItsText)
{
    // Comparing two std::string values makes a mismatch print both whole texts.
    EXPECT_EQ(GetParam().get(), std::string(GetParam().expected));
}

// Each test takes its name from `GetterCase::name`, so the table must not hold two rows with the
// same name.
INSTANTIATE_TEST_SUITE_P(AllGetters, StringsGetter, ::testing::ValuesIn(kGetters),
                         [](const ::testing::TestParamInfo<GetterCase> &info) {
                             return std::string(info.param.name);
                         });

// The table has 52 rows. Adding or removing a row without changing this number makes the test
// fail.
TEST(Strings, TableHoldsEveryGetter)
{
    EXPECT_EQ(sizeof(kGetters) / sizeof(kGetters[0]), 52u);
}

// These four pairs of getters have different names but must return the same text.
TEST(Strings, SharedTextsKeepSeparateGetters)
{
    EXPECT_EQ(Strings::getErrorReportUrlTooSmallBuffer(), Strings::getErrorTokenTooSmallBuffer());
    EXPECT_EQ(Strings::getErrorReportUrlNotLogged(), Strings::getErrorTokenNotLogged());
    EXPECT_EQ(Strings::getErrorReportUrlNoSession(), Strings::getErrorTokenNoSession());
    EXPECT_EQ(Strings::getErrorReportUrlSsoError(), Strings::getErrorTokenSsoError());
}

// Lengths of the formatted text around the 4,096-byte buffer and far beyond it.
class StringsLongText : public ::testing::TestWithParam<size_t>
{
};

// The fixed text around the name is 22 characters. For a parameter of 4096, the name is 4,074 'a's
// and the whole text must be exactly 4,096 characters. Parameters below 22 would make the length
// negative, so the list below never uses them.
TEST_P(StringsLongText, AttributeNameComesBackWhole)
{
    const std::string frame = "Attribute not found ''";
    const std::string name(GetParam() - frame.size(), 'a');
    const std::string text = Strings::getErrorAttributeNotFound(name.c_str());
    EXPECT_EQ(text.size(), GetParam());
    EXPECT_EQ(text, "Attribute not found '" + name + "'");
}

TEST_P(StringsLongText, ArgumentsAfterALongOneSurvive)
{
    // A long traceback is followed by three more arguments; all of them arrive.
    std::string traceback(GetParam(), 't');
    // A '%' in the middle of the long argument must be copied as it is, and the arguments after it
    // must still be inserted.
    traceback[GetParam() / 2] = '%';
    const std::string text =
        Strings::getErrorFromPython(traceback.c_str(), "onAdded", "/src/a.cpp", -7);
    EXPECT_EQ(text, "Exception " + traceback + " in function 'onAdded' in file '/src/a.cpp' line -7");
}

TEST_P(StringsLongText, LongLibraryMessageKeepsSubCode)
{
    const std::string message(GetParam(), 'm');
    // 2147483647 is the largest 32-bit int, so the subcode must appear in full after a long
    // message.
    const std::string text = Strings::getErrorDorlinthQuotesNotFound(message.c_str(), 2147483647);
    EXPECT_EQ(text, "Dorlinth error: " + message + " code: QuotesNotFound subcode: 2147483647");
}

// The lengths sit on both sides of 4,096 bytes, one of them fills the buffer exactly once its
// terminating null is counted, and the last ones are twice and far more than its size.
INSTANTIATE_TEST_SUITE_P(AroundTheBuffer, StringsLongText,
                         ::testing::Values(size_t(4094), size_t(4095), size_t(4096),
                                           size_t(4097), size_t(8192), size_t(200000)));

} // namespace
