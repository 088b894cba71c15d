#pragma once

// Reference counting of the row-side objects and the count of those alive, kept
// in the server's live-object ledger under "row", "table_column" and
// "table_column_collection" (standin_live), which tests read to see that every
// reference handed out was given back.

#include <atomic>

#include "../server/RefCounted.h"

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

/// The server's reference counting (RefCounted), counted under the ledger's
/// entry of `kind`.
template <class I>
class Counted : public RefCounted<I>
{
public:
    explicit Counted(LiveKind kind) : RefCounted<I>(liveCounter(kind)) {}

protected:
    ~Counted() override {}
};

} // namespace rows
} // namespace standin
