#pragma once

// Thread-safe reference counting of the module's implementations of library
// interfaces: the library-facing helpers of Python listeners and the module's own
// implementations of library interfaces.

#include <atomic>
#include <cstdint>

namespace tavrix2 {
namespace python {

/// Implements the reference counting of the library interface I with an atomic
/// count that starts at 1; I's own operations stay abstract.
///
/// addRef and release are declared as plain members, so they override I's where I
/// has them and the slot order is the one of I's counting base:
///  - trading API (IAddRef): destructor pair, addRef, release, I's operations;
///  - halvorn/dorlinth (their IAddRef): addRef, release, destructor pair, I's
///    operations;
///  - IK4VRolloverProviderListener, which has no counting base: onStatusChanged,
///    then the destructor pair added here; addRef and release stay non-virtual
///    and only the module calls them.
///
/// The release that brings the count to 0 deletes the object through the virtual
/// destructor, on whatever thread it runs.
template <class I>
class TK4V2ThreadSafeAddRefImpl : public I
{
public:
    TK4V2ThreadSafeAddRefImpl() : mRefCount(1) {}
    virtual ~TK4V2ThreadSafeAddRefImpl() {}

    TK4V2ThreadSafeAddRefImpl(const TK4V2ThreadSafeAddRefImpl &) = delete;
    TK4V2ThreadSafeAddRefImpl &operator=(const TK4V2ThreadSafeAddRefImpl &) = delete;

    long addRef()
    {
        return static_cast<long>(mRefCount.fetch_add(1, std::memory_order_seq_cst) + 1);
    }

    long release()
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

} // namespace python
} // namespace tavrix2
