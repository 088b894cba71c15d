#pragma once

// Shared pieces of the stand-in's request side: the reference-counting base of
// its objects and the interned texts that returned strings point into.

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "../server/RefCounted.h"

namespace standin {
namespace requests {

/// Implements IAddRef (or a derived interface) with an atomic count that starts at
/// one, owned by the creator; not in the ledger (the server's own objects are
/// Counted).
template <class Interface>
class AddRefImpl : public Interface
{
public:
    long addRef() override { return ++mRefCount; }
    long release() override
    {
        long count = --mRefCount;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    AddRefImpl() = default;
    virtual ~AddRefImpl() = default;

private:
    std::atomic<long> mRefCount{1};
};

/// Live-object counts of the request side, by kind, kept in the server's ledger
/// under liveKindName(); tests read them to check that every object handed out
/// was released exactly once.
enum class LiveKind
{
    ValueMap,
    Request,
    RequestFactory,
    CommissionsProvider,
    CommissionDescription,
    CommissionDescriptions,
    RolloverProvider,
    Response,
    Count
};

long liveCount(LiveKind kind);
const char *liveKindName(LiveKind kind);

/// The server's reference counting (RefCounted) of a request-side object,
/// counted in the ledger under liveKindName(Kind).
template <class Interface, LiveKind Kind>
class Counted : public RefCounted<Interface>
{
protected:
    Counted() : RefCounted<Interface>(liveKindName(Kind)) {}
    ~Counted() override {}
};

/// Texts that must stay valid for the life of the process-wide table (error texts
/// handed out as const char*). The same text is stored once.
const char *internText(const std::string &text);

} // namespace requests
} // namespace standin
