#pragma once

// Reference counting of the row-side objects and the count of those alive, kept
// in the server's live-object ledger under "row", "table_column" and
// "table_column_collection" (standin_live), which tests read to see that every
// reference handed out was given back.

#include <atomic>

namespace standin {
namespace rows {

enum class LiveKind
{
    Row,
    Column,
    ColumnCollection,
    Count
};

std::atomic<long long> &liveCounter(LiveKind kind);

/// The interface I with an atomic count that starts at 1 (the creator's
/// reference, which goes to the caller); the object deletes itself when the
/// count reaches 0. Counts itself among the live objects of `kind` meanwhile.
template <class I>
class Counted : public I
{
public:
    explicit Counted(LiveKind kind) : mKind(kind) { ++liveCounter(mKind); }
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;

    long addRef() override { return mCount.fetch_add(1) + 1; }
    long release() override
    {
        const long count = mCount.fetch_sub(1) - 1;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    ~Counted() override { --liveCounter(mKind); }

private:
    std::atomic<long> mCount{1};
    const LiveKind mKind;
};

} // namespace rows
} // namespace standin
