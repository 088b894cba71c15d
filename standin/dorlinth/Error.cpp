#include "dorlinth/Error.h"

#include <atomic>
#include <string>

namespace dorlinth {
namespace standin {

namespace {

std::atomic<long> gLiveErrors{0};

class Error final : public IError
{
public:
    Error(Code code, int subCode, const char *message)
        : mCode(code), mSubCode(subCode), mHasMessage(message != nullptr),
          mMessage(message ? message : "")
    {
        ++gLiveErrors;
    }
    ~Error() override { --gLiveErrors; }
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
    int getSubCode() override { return mSubCode; }

private:
    std::atomic<long> mRefs{1};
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
    return gLiveErrors.load();
}

} // namespace standin
} // namespace dorlinth

extern "C" dorlinth::IError *standin_dorlinth_createError(int code, int subCode, const char *message)
{
    return dorlinth::standin::createError(static_cast<dorlinth::IError::Code>(code), subCode, message);
}

extern "C" long standin_dorlinth_liveErrorCount()
{
    return dorlinth::standin::liveErrorCount();
}
