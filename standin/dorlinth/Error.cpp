/*
 * Implements the quotes library's error object: a reference-counted, unchanging record of a code,
 * a subcode and an optional message. Each live object is counted in the ledger under
 * "quotes_error", which liveErrorCount reads back.
 */
#include "dorlinth/Error.h"

#include <atomic>
#include <string>

#include "vantrel/server/Support.h"

namespace dorlinth {
namespace standin {

namespace {

class Error final : public IError
{
public:
    Error(Code code, int subCode, const char *message)
        : mCode(code), mSubCode(subCode), mHasMessage(message != nullptr),
          mMessage(message ? message : "")
    {
    }
    ~Error() override {}
    Error(const Error &) = delete;
    Error &operator=(const Error &) = delete;

    long addRef() override { return ++mRefs; }
    // The count starts at 1 for the creator, and the object deletes itself when it reaches 0; the
    // count returned is the one after the decrement.
    long release() override
    {
        long count = --mRefs;
        if (count == 0)
            delete this;
        return count;
    }

    // mHasMessage keeps a null message apart from an empty one.
    const char *getMessage() override { return mHasMessage ? mMessage.c_str() : nullptr; }
    Code getCode() override { return mCode; }
    int getSubCode() override { return mSubCode; }

private:
    std::atomic<long> mRefs{1};
    ::standin::Tracked mTracked{"quotes_error"};
    const Code mCode;
    const int mSubCode;
    const bool mHasMessage;
    const std::string mMessage;
};

} // namespace

IError *createError(IError::Code code, int subCode, const char *message)
{
    return new Error(code, subCode, message);
}

long liveErrorCount()
{
    return static_cast<long>(::standin::ledger::counter("quotes_error").load());
}

} // namespace standin
} // namespace dorlinth

// The int is cast to Code without any check.
extern "C" dorlinth::IError *standin_dorlinth_createError(int code, int subCode, const char *message)
{
    return dorlinth::standin::createError(static_cast<dorlinth::IError::Code>(code), subCode, message);
}

extern "C" long standin_dorlinth_liveErrorCount()
{
    return dorlinth::standin::liveErrorCount();
}
