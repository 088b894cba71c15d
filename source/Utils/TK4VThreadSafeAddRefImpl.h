#pragma once

#include <atomic>
#include <cstdint>

namespace tavrix2 {
namespace python {

/// Atomic reference counting of a library interface I: the count starts at 1 and
/// the release that brings it to 0 destroys the object on its own thread.
template <class I>
class TK4V2ThreadSafeAddRefImpl : public I
{
public:
    TK4V2ThreadSafeAddRefImpl() = default;
    TK4V2ThreadSafeAddRefImpl(const TK4V2ThreadSafeAddRefImpl &) = delete;
    TK4V2ThreadSafeAddRefImpl &operator=(const TK4V2ThreadSafeAddRefImpl &) = delete;
    virtual ~TK4V2ThreadSafeAddRefImpl() {}

    long addRef() { return static_cast<long>(mRefCount.fetch_add(1) + 1); }

    long release()
    {
        const std::int64_t count = mRefCount.fetch_sub(1) - 1;
        if (count == 0)
            delete this;
        return static_cast<long>(count);
    }

private:
    std::atomic<std::int64_t> mRefCount{1};
};

} // namespace python
} // namespace tavrix2
