#pragma once

// Thread-safe reference counting of the module's own reference-counted objects
// (tables, row-search criteria, level-2 readers), which implement nothing of the
// trading API beyond IAddRef.

#include <atomic>
#include <cstdint>

#include <vantrel/IAddRef.h>

/// Implements addRef/release of the counting base T (the trading API's IAddRef)
/// with an atomic count that starts at 1. The release that brings the count to 0
/// deletes the whole object through the virtual destructor, on its own thread,
/// also when T is not the object's first base.
template <class T>
class TThreadSafeAddRefImpl : public T
{
public:
    TThreadSafeAddRefImpl() : mRefCount(1) {}
    virtual ~TThreadSafeAddRefImpl() {}

    TThreadSafeAddRefImpl(const TThreadSafeAddRefImpl &) = delete;
    TThreadSafeAddRefImpl &operator=(const TThreadSafeAddRefImpl &) = delete;

    long addRef() override
    {
        return static_cast<long>(mRefCount.fetch_add(1, std::memory_order_seq_cst) + 1);
    }

    long release() override
    {
        // Decide on the value our own subtraction produced: exactly one caller
        // sees 0, and nobody reads the count after that.
        const std::int64_t count = mRefCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (count == 0)
            delete this;
        return static_cast<long>(count);
    }

private:
    std::atomic<std::int64_t> mRefCount;
};
