#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vantrel/IK4VRequest.h>

#include "RequestsCommon.h"
#include "ValueMap.h"

namespace standin {
namespace requests {

/// The stand-in's request: what the factory validated, frozen for the server.
/// Only the time range of a market-data snapshot changes after creation.
class Request : public Counted<IK4VRequest, LiveKind::Request>
{
public:
    enum class Kind
    {
        Order,              ///< a command built from a value map
        RefreshTable,       ///< a table snapshot, optionally of one account
        MarketDataSnapshot, ///< bars of an instrument in a timeframe
        ConfirmationMail    ///< a confirmation of a message by mail
    };

    explicit Request(Kind kind);

    const char *getRequestId() override;
    int getChildrenCount() override;
    IK4VRequest *getChildRequest(int index) override;

    Kind kind() const { return mKind; }
    const std::string &id() const { return mId; }

    // Order: the command, its order type and a copy of the map's values.
    std::string command;
    std::string orderType;
    std::map<K4VRequestParamsEnum, ParamValue> params;

    // Refresh table.
    K4VTable table = K4VTable::Unknown;
    std::string account; ///< empty: every account

    // Market-data snapshot.
    std::string instrument;
    std::string timeframeId;
    int maxBars = 0;

    // Confirmation mail.
    std::string messageId;

    /// Adopts one reference of `child`.
    void adoptChild(Request *child);
    /// The children with one reference each, which the caller releases.
    std::vector<Request *> children();

    struct TimeRange
    {
        double from = 0.0;
        double to = 0.0;
        bool includeWeekends = false;
        K4VCandleOpenPriceMode candleOpenPriceMode = K4VCandleOpenPriceMode::PreviousClose;
    };
    void setTimeRange(const TimeRange &range);
    TimeRange timeRange();

    /// The stand-in's own request behind an interface pointer, or null.
    static Request *from(IK4VRequest *request);

protected:
    ~Request() override;

private:
    const Kind mKind;
    const std::string mId;
    std::mutex mMutex;
    std::vector<Request *> mChildren; // one reference each
    TimeRange mTimeRange;
};

} // namespace requests
} // namespace standin
