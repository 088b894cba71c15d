/*
 * Counts live objects of each LiveKind for the ledger, and interns strings into C pointers that
 * stay valid after the caller's string goes.
 */
#include "RequestsCommon.h"

namespace standin {
namespace requests {

namespace {

// One counter per kind. Static storage makes each one start at zero.
std::atomic<long> gLive[static_cast<int>(LiveKind::Count)];

} // namespace

void countCreated(LiveKind kind) { ++gLive[static_cast<int>(kind)]; }

void countDestroyed(LiveKind kind) { --gLive[static_cast<int>(kind)]; }

long liveCount(LiveKind kind)
{
    int index = static_cast<int>(kind);
    // Values outside the kinds, including Count itself, read as zero instead of indexing past the
    // array.
    if (index < 0 || index >= static_cast<int>(LiveKind::Count))
        return 0;
    return gLive[index].load();
}

const char *liveKindName(LiveKind kind)
{
    switch (kind)
    {
    case LiveKind::ValueMap: return "ValueMap";
    case LiveKind::Request: return "Request";
    case LiveKind::RequestFactory: return "RequestFactory";
    case LiveKind::CommissionsProvider: return "CommissionsProvider";
    case LiveKind::CommissionDescription: return "CommissionDescription";
    case LiveKind::CommissionDescriptions: return "CommissionDescriptions";
    case LiveKind::RolloverProvider: return "RolloverProvider";
    case LiveKind::Response: return "Response";
    case LiveKind::Count: break;
    }
    return "";
}

const char *internText(const std::string &text)
{
    static std::mutex mutex;
    // The set is never deleted, so returned pointers stay valid through static destruction. Set
    // nodes do not move, and an equal text returns the pointer stored first.
    static std::set<std::string> *texts = new std::set<std::string>();
    std::lock_guard<std::mutex> lock(mutex);
    return texts->insert(text).first->c_str();
}

} // namespace requests
} // namespace standin
