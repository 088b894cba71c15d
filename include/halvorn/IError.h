#pragma once

#include <dorlinth/IError.h>
#include <halvorn/IAddRef.h>

namespace halvorn {

/// An error of the price-history library. Whoever receives one through an error
/// out-parameter owns one reference and releases it.
class IError : public IAddRef
{
public:
    /// The kinds of failure; any other value is unknown to the caller.
    enum class Code : int
    {
        /// The cause is an error of the quotes library (see getDorlinthError).
        DorlinthError = 0,
        NotReady = 1,
        BadArguments = 2,
        OtherError = 3,
    };

    /// The description of the failure (borrowed, valid while the error lives), or null.
    virtual const char *getMessage() = 0;
    virtual Code getCode() = 0;
    /// The quotes-library error behind this one with one reference for the
    /// caller, or null.
    virtual dorlinth::IError *getDorlinthError() = 0;
};

} // namespace halvorn
