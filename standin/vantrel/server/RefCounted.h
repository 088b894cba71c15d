#pragma once

#include <atomic>
#include <memory>

#include "Support.h"

namespace standin {

/// The reference counting of the server's objects handed out through an
/// interface I: a count that starts at 1 (the creator's reference, handed to the
/// caller), an entry in the live-object ledger under `kind`, deletion at zero.
template <class I>
class RefCounted : public I
{
public:
    explicit RefCounted(const char *kind) : mTracked(kind) {}
    explicit RefCounted(std::atomic<long long> &counter) : mTracked(counter) {}
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;

    long addRef() override { return mCount.fetch_add(1) + 1; }

    long release() override
    {
        const long count = mCount.fetch_sub(1) - 1;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    ~RefCounted() override {}

private:
    std::atomic<long> mCount{1};
    Tracked mTracked;
};

/// Holds one reference on a counted object for as long as a posted task lives,
/// whether it runs or is dropped.
template <class T>
std::shared_ptr<T> retain(T *object)
{
    object->addRef();
    return std::shared_ptr<T>(object, [](T *p) { p->release(); });
}

} // namespace standin
