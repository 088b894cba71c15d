/*
 * Builds the text of each exception and diagnostic the module raises or prints, each one as a new
 * std::string. Most getters pass a fixed text or a printf pattern to the file-local format(),
 * which formats into a stack buffer and allocates only when the result does not fit;
 * getErrorAttributeNotFound joins its pieces directly instead. Every `const char *` argument may
 * be null: it prints as an empty text, or as None for the column of getErrorColumnNotFound.
 */
#include "strings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tavrix2 {
namespace python {

namespace {

// Formats printf-style into a zero-filled 4,096-byte buffer; a text that does not
// fit is formatted again into storage of its own size, so it is never cut and
// nothing is written past the buffer.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Runs a second pass only for long texts. vsnprintf returns the length the whole text needs,
// without the terminator: a 5,000-character result gives needed = 5000, which is at least 4096, so
// a 5,001-byte vector gets the full text in the second pass. A 40-character result finishes after
// the first pass.
std::string format(const char *fmt, ...)
{
    char buffer[4096] = {0};
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf consumes `args`, so the second pass needs a copy taken before it;
    // reading `args` again would be undefined.
    va_copy(again, args);
    int needed = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    // A negative result from vsnprintf is below the size, so it takes the short path and returns
    // the buffer as it stands.
    if (needed >= static_cast<int>(sizeof(buffer)))
    {
        std::vector<char> large(static_cast<size_t>(needed) + 1, 0);
        std::vsnprintf(large.data(), large.size(), fmt, again);
        va_end(again);
        // Built from the pointer, so the string ends at the terminator vsnprintf wrote rather than
        // taking the vector's whole length.
        return std::string(large.data());
    }
    // `again` is ended on this path too, because it was copied whether or not the second pass ran.
    va_end(again);
    return std::string(buffer);
}

} // namespace

// Each getter calls format once per call; no text is cached.
std::string Strings::getErrorIndexOutOfBounds()
{
    // The fixed texts contain no '%', so format returns them unchanged.
    return format("Index out of bounds");
}

std::string Strings::getErrorAttributeNotFound(const char *name)
{
    // Put together without format(): a missed attribute is an everyday answer
    // (getattr with a default), not a rare error.
    std::string text("Attribute not found '");
    // A null name gives "Attribute not found ''"; "price" gives "Attribute not found 'price'".
    text += name ? name : "";
    text += '\'';
    return text;
}

std::string Strings::getUnknownError()
{
    return format("UnknownError");
}

std::string Strings::getErrorReportUrlNotSupported()
{
    return format("Report URL is not supported");
}

std::string Strings::getErrorReportUrlTooSmallBuffer()
{
    // This is the same text as getErrorTokenTooSmallBuffer, so the message alone does not tell the
    // report-URL and token failures apart. The same holds for their not-logged, no-session and
    // token-not-received texts.
    return format("The buffer is too small");
}

std::string Strings::getErrorReportUrlNotLogged()
{
    return format("Session not logged");
}

std::string Strings::getErrorReportUrlNoSession()
{
    return format("Session is not valid");
}

std::string Strings::getErrorReportUrlNoMemory()
{
    return format("Not enough memory");
}

std::string Strings::getErrorReportUrlSsoError()
{
    return format("Token not received");
}

std::string Strings::getErrorReportUrlNoAuthId()
{
    return format("Session doesn't have auth id");
}

std::string Strings::getErrorReportUrlNoSubId()
{
    return format("Expected subid, but not given");
}

std::string Strings::getErrorReportUrlNoAccId()
{
    return format("Expected account id, but not given");
}

std::string Strings::getErrorTokenNotSupported()
{
    return format("Token is not supported");
}

std::string Strings::getErrorTokenTooSmallBuffer()
{
    return format("The buffer is too small");
}

std::string Strings::getErrorTokenNotLogged()
{
    return format("Session not logged");
}

std::string Strings::getErrorTokenNoSession()
{
    return format("Session is not valid");
}

std::string Strings::getErrorTokenSsoError()
{
    return format("Token not received");
}

std::string Strings::getErrorIteratorEnd()
{
    return format("Iterator reached the end of the collection");
}

std::string Strings::getErrorNotValidTypeSDBI()
{
    return format("Strings, double, boolean and integer only support as value");
}

std::string Strings::getErrorNotValidTypeSI()
{
    return format("Strings and integer only support as value");
}

std::string Strings::getErrorArraysLengthsNotEqueal()
{
    return format("Arrays lengths not equeal");
}

std::string Strings::getErrorColumnNamesMustContainsOnlyString()
{
    return format("ColumnNames must contains only string");
}

std::string Strings::getErrorConditionsMustContainsOnlyK4VRelationalOperators()
{
    return format("conditions must contains only K4VRelationalOperators");
}

std::string Strings::getErrorOnlyTwoValuesMustBeContainsInValues()
{
    return format("Only 2 values must be contains in values");
}

std::string Strings::getErrorColumnNotFound(const char *column, const char *table)
{
    // A null column prints as None and a null table as nothing: column "Bid" of table "offers"
    // gives "Column 'Bid' not found in table offers".
    return format("Column '%s' not found in table %s", (column ? column : "None"), (table ? table : ""));
}

std::string Strings::getErrorEventQueueEmpty()
{
    return format("Event queue is empty");
}

std::string Strings::getErrorTimeout()
{
    return format("time is out");
}

std::string Strings::getErrorFiledGetDorlinth()
{
    return format("Failed to get Dorlinth");
}

std::string Strings::getErrorUpdateInstrumentsTaskCanceled()
{
    return format("Update instruments task canceled");
}

std::string Strings::getErrorCantCreateUpdateInstrumentsTask()
{
    return format("Cannot create update instruments task");
}

std::string Strings::getErrorCantStartUpdateInstrumentsTask()
{
    return format("Cannot start update instruments task");
}

std::string Strings::getErrorUpdateInstrumentsTaskFailed()
{
    return format("Update instruments task failed");
}

std::string Strings::getErrorInstrumentNotFound(const char *name)
{
    // A null name leaves a double space: "Instrument  not found".
    return format("Instrument %s not found", (name ? name : ""));
}

std::string Strings::getErrorTimefactoryNullPtr()
{
    return format("Timefractory is nullptr");
}

std::string Strings::getErrorCantCreatePriceHistoryCommunicatorRequest()
{
    return format("Cannot create request");
}

std::string Strings::getErrorCantSendPriceHistoryCommunicatorRequest()
{
    return format("Cannot send request");
}

std::string Strings::getErrorCanceledPriceHistoryCommunicatorRequest()
{
    return format("Request is canceled");
}

std::string Strings::getErrorPriceHistoryCommunicatorResponseNull()
{
    return format("Response is nullptr");
}

std::string Strings::getErrorExpectedDateTime()
{
    return format("Expected DateTime type");
}

std::string Strings::getErrorConvertTime()
{
    return format("Can't convert time");
}

std::string Strings::getErrorSystemPropertyNotFound(const char *name)
{
    return format("System property %s not found", (name ? name : ""));
}

std::string Strings::getErrorDorlinthLocked(const char *message, int subCode)
{
    // The eleven Dorlinth texts share one pattern and differ only in the code name. Message "busy"
    // with subCode 3 gives "Dorlinth error: busy code: Locked subcode: 3"; a null message leaves
    // the part after the colon empty.
    return format("Dorlinth error: %s code: Locked subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthQuotesCatalogBusy(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: QuotesCatalogBusy subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthQuotesCacheBusy(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: QuotesCacheBusy subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthQuotesCacheCorrupted(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: QuotesCacheCorrupted subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthQuotesServerConnectionError(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: QuotesServerConnectionError subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthLoadingError(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: LoadingError subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthQuotesLoaderError(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: QuotesLoaderError subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthQuotesNotFound(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: QuotesNotFound subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthBadArgument(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: BadArgument subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthOtherError(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: OtherError subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorDorlinthLimitReached(const char *message, int subCode)
{
    return format("Dorlinth error: %s code: LimitReached subcode: %d", (message ? message : ""), subCode);
}

std::string Strings::getErrorHalvornNotReady(const char *message)
{
    // The Halvorn texts follow the Dorlinth pattern without a subcode: "Halvorn error: <message>
    // code: NotReady".
    return format("Halvorn error: %s code: NotReady", (message ? message : ""));
}

std::string Strings::getErrorHalvornBadArguments(const char *message)
{
    return format("Halvorn error: %s code: BadArguments", (message ? message : ""));
}

std::string Strings::getErrorHalvornOtherError(const char *message)
{
    return format("Halvorn error: %s code: OtherError", (message ? message : ""));
}

std::string Strings::getErrorFromPython(const char *traceback, const char *function, const char *file, int line)
{
    return format("Exception %s in function '%s' in file '%s' line %d", (traceback ? traceback : ""), (function ? function : ""), (file ? file : ""), line);
}

std::string Strings::getErrorPureVirtualMethodCalled(const char *name)
{
    // The name is quoted as given; null gives "Pure virtual method called: ''".
    return format("Pure virtual method called: '%s'", (name ? name : ""));
}

} // namespace python
} // namespace tavrix2
