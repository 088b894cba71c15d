/*
 * Maps each live-object kind to the name of its ledger counter and reads that counter. It also
 * keeps one process-wide text pool, so the const char* values it hands out stay valid.
 */
#include "RequestsCommon.h"


#include "../server/Support.h"

namespace standin {
namespace requests {

long liveCount(LiveKind kind)
{
    int index = static_cast<int>(kind);
    // Count and any value outside the enum read as zero and never reach the ledger.
    if (index < 0 || index >= static_cast<int>(LiveKind::Count))
        return 0;
    return static_cast<long>(ledger::counter(liveKindName(kind)).load());
}

const char *liveKindName(LiveKind kind)
{
    switch (kind)
    {
    case LiveKind::ValueMap: return "value_map";
    case LiveKind::Request: return "request";
    case LiveKind::RequestFactory: return "request_factory";
    case LiveKind::CommissionsProvider: return "commissions_provider";
    case LiveKind::CommissionDescription: return "commission_description";
    case LiveKind::CommissionDescriptions: return "commission_description_collection";
    case LiveKind::RolloverProvider: return "rollover_provider";
    case LiveKind::Response: return "response";
    case LiveKind::Count: break;
    }
    // Reached only for LiveKind::Count or a value outside the enum.
    return "";
}

const char *internText(const std::string &text)
{
    static StringPool *texts = new StringPool(); // never freed: the texts outlive every caller
    return texts->intern(text);
}

} // namespace requests
} // namespace standin
