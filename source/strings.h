/*
 * Declares Strings, a class of static getters only. Each getter returns a new std::string holding
 * one exception or diagnostic text. The texts are built in strings.cpp, most by printf-style
 * formatting, and every pointer argument may be null.
 */
#pragma once

#include <string>

namespace tavrix2 {
namespace python {

/// The texts of every exception the module raises and of the diagnostics it prints.
class Strings
{
public:
    // Deleted, so Strings cannot be instanced; every getter is called on the class.
    Strings() = delete;

    // Takes no argument; the text is fixed.
    static std::string getErrorIndexOutOfBounds();
    // Quotes `name` in the text; a null name gives empty quotes.
    static std::string getErrorAttributeNotFound(const char *name);
    static std::string getUnknownError();
    static std::string getErrorReportUrlNotSupported();
    static std::string getErrorReportUrlTooSmallBuffer();
    static std::string getErrorReportUrlNotLogged();
    static std::string getErrorReportUrlNoSession();
    static std::string getErrorReportUrlNoMemory();
    static std::string getErrorReportUrlSsoError();
    static std::string getErrorReportUrlNoAuthId();
    static std::string getErrorReportUrlNoSubId();
    static std::string getErrorReportUrlNoAccId();
    static std::string getErrorTokenNotSupported();
    static std::string getErrorTokenTooSmallBuffer();
    static std::string getErrorTokenNotLogged();
    static std::string getErrorTokenNoSession();
    static std::string getErrorTokenSsoError();
    static std::string getErrorIteratorEnd();
    // The two type errors differ only in the list of value kinds their text names.
    static std::string getErrorNotValidTypeSDBI();
    static std::string getErrorNotValidTypeSI();
    static std::string getErrorArraysLengthsNotEqueal();
    static std::string getErrorColumnNamesMustContainsOnlyString();
    static std::string getErrorConditionsMustContainsOnlyK4VRelationalOperators();
    static std::string getErrorOnlyTwoValuesMustBeContainsInValues();
    /// A row search names a column that its table does not have.
    static std::string getErrorColumnNotFound(const char *column, const char *table);
    static std::string getErrorEventQueueEmpty();
    // The text carries no duration.
    static std::string getErrorTimeout();
    static std::string getErrorFiledGetDorlinth();
    static std::string getErrorUpdateInstrumentsTaskCanceled();
    static std::string getErrorCantCreateUpdateInstrumentsTask();
    static std::string getErrorCantStartUpdateInstrumentsTask();
    static std::string getErrorUpdateInstrumentsTaskFailed();
    // The instrument name, like the property name of getErrorSystemPropertyNotFound, is inserted
    // unquoted; null inserts nothing.
    static std::string getErrorInstrumentNotFound(const char *name);
    static std::string getErrorTimefactoryNullPtr();
    static std::string getErrorCantCreatePriceHistoryCommunicatorRequest();
    static std::string getErrorCantSendPriceHistoryCommunicatorRequest();
    static std::string getErrorCanceledPriceHistoryCommunicatorRequest();
    static std::string getErrorPriceHistoryCommunicatorResponseNull();
    static std::string getErrorExpectedDateTime();
    static std::string getErrorConvertTime();
    static std::string getErrorSystemPropertyNotFound(const char *name);
    // Each Dorlinth getter takes the library's message and subcode and names its own code in the
    // text; the code itself is not a parameter.
    static std::string getErrorDorlinthLocked(const char *message, int subCode);
    static std::string getErrorDorlinthQuotesCatalogBusy(const char *message, int subCode);
    static std::string getErrorDorlinthQuotesCacheBusy(const char *message, int subCode);
    static std::string getErrorDorlinthQuotesCacheCorrupted(const char *message, int subCode);
    static std::string getErrorDorlinthQuotesServerConnectionError(const char *message, int subCode);
    static std::string getErrorDorlinthLoadingError(const char *message, int subCode);
    static std::string getErrorDorlinthQuotesLoaderError(const char *message, int subCode);
    static std::string getErrorDorlinthQuotesNotFound(const char *message, int subCode);
    static std::string getErrorDorlinthBadArgument(const char *message, int subCode);
    static std::string getErrorDorlinthOtherError(const char *message, int subCode);
    static std::string getErrorDorlinthLimitReached(const char *message, int subCode);
    // Works like the Dorlinth getters, but the text carries no subcode.
    static std::string getErrorHalvornNotReady(const char *message);
    static std::string getErrorHalvornBadArguments(const char *message);
    static std::string getErrorHalvornOtherError(const char *message);
    // Combines a Python exception's traceback text with the place it was raised into one message.
    static std::string getErrorFromPython(const char *traceback, const char *function, const char *file, int line);
    // The name of the called method goes between quotes.
    static std::string getErrorPureVirtualMethodCalled(const char *name);
};

} // namespace python
} // namespace tavrix2
