/*
 * Implements the price-history error object and the C entry points that create errors and count
 * the live ones. Each error starts with one reference for its creator and copies its message. It
 * holds the nested quotes-library error's reference until it is destroyed. Its Tracked member
 * counts it under the ledger's "history_error".
 */
#include "halvorn/Error.h"

#include <atomic>
#include <string>

#include "vantrel/server/Support.h"

namespace halvorn {
namespace standin {

namespace {

class Error final : public IError
{
public:
    Error(Code code, const char *message, dorlinth::IError *nested)
        : mCode(code), mHasMessage(message != nullptr), mMessage(message ? message : ""),
          mNested(nested)
    {
    }
    ~Error() override
    {
        if (mNested)
            mNested->release();
    }
    Error(const Error &) = delete;
    Error &operator=(const Error &) = delete;

    long addRef() override { return ++mRefs; }
    long release() override
    {
        long count = --mRefs;
        if (count == 0)
            delete this;
        return count;
    }

    const char *getMessage() override { return mHasMessage ? mMessage.c_str() : nullptr; }
    Code getCode() override { return mCode; }
    // Each call adds a reference that the caller must release. The error's own reference on the
    // nested error is dropped only in the destructor.
    dorlinth::IError *getDorlinthError() override
    {
        if (mNested)
            mNested->addRef();
        return mNested;
    }

private:
    std::atomic<long> mRefs{1};
    ::standin::Tracked mTracked{"history_error"};
    const Code mCode;
    const bool mHasMessage;
    const std::string mMessage;
    dorlinth::IError *const mNested;
};

} // namespace

IError *createError(IError::Code code, const char *message, dorlinth::IError *nested)
{
    return new Error(code, message, nested);
}

long liveErrorCount()
{
    return static_cast<long>(::standin::ledger::counter("history_error").load());
}

} // namespace standin
} // namespace halvorn

extern "C" halvorn::IError *standin_halvorn_createError(int code, const char *message,
                                                        dorlinth::IError *nested)
{
    return halvorn::standin::createError(static_cast<halvorn::IError::Code>(code), message, nested);
}

extern "C" long standin_halvorn_liveErrorCount()
{
    return halvorn::standin::liveErrorCount();
}
