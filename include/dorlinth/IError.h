#pragma once

#include <dorlinth/IAddRef.h>

namespace dorlinth {

/// An error of the quotes library. Whoever receives one through an error
/// out-parameter or a getter owns one reference and releases it.
class IError : public IAddRef
{
public:
    /// The kinds of failure; any other value is unknown to the caller.
    enum class Code : int
    {
        Locked = 0,
        QuotesCatalogBusy = 1,
        QuotesCacheBusy = 2,
        QuotesCacheCorrupted = 3,
        QuotesServerConnectionError = 4,
        LoadingError = 5,
        QuotesLoaderError = 6,
        QuotesNotFound = 7,
        BadArgument = 8,
        OtherError = 9,
        LimitReached = 10,
    };

    /// The description of the failure (borrowed, valid while the error lives), or null.
    virtual const char *getMessage() = 0;
    virtual Code getCode() = 0;
    /// A finer code whose meaning depends on the code.
    virtual int getSubCode() = 0;
};

} // namespace dorlinth
