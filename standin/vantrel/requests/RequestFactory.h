#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <vantrel/IK4VRequestFactory.h>

#include "Request.h"
#include "RequestsCommon.h"
#include "RequestsServer.h"

namespace standin {
namespace requests {

/// The stand-in's request factory: checks what a trading server would refuse at
/// once (a missing or malformed parameter) and builds the requests; what needs the
/// server's data (an unknown offer, an amount beyond the account's limits) is
/// refused when the request is sent.
class RequestFactory : public Counted<IK4VRequestFactory, LiveKind::RequestFactory>
{
public:
    explicit RequestFactory(std::shared_ptr<RequestsServer> server);

    IK4VTimeframeCollection *getTimeframeCollection() override;
    IK4VRequest *createMarketDataSnapshotRequestInstrument(const char *instrument,
                                                           IK4VTimeframe *timeframe,
                                                           int maxBars) override;
    void fillMarketDataSnapshotRequestTime(IK4VRequest *request, double timeFrom, double timeTo,
                                           bool isIncludeWeekends,
                                           K4VCandleOpenPriceMode candleOpenPriceMode) override;
    IK4VRequest *createConfirmationMailRequest(IK4VMessageRow *message) override;
    IK4VRequest *createRefreshTableRequest(K4VTable table) override;
    IK4VRequest *createRefreshTableRequestByAccount(K4VTable table, const char *account) override;
    IK4VRequest *createOrderRequest(IK4VValueMap *valueMap) override;
    IK4VValueMap *createValueMap() override;
    const char *getLastError() override;

private:
    IK4VRequest *fail(const std::string &error);
    void succeed();

    std::shared_ptr<RequestsServer> mServer;
    std::mutex mMutex;
    const char *mLastError = nullptr; // interned
};

/// Whether an order of `orderType` names a trade (TRADE_ID): it closes the trade
/// or is its stop or limit. Any other order, one that opens a trade, names none:
/// a TRADE_ID on it is not read.
bool namesTrade(const std::string &orderType);

/// Validates an order value map and builds its request (with children); on a
/// refusal returns null and sets `error`.
Request *buildOrderRequest(ValueMap &map, std::string &error);

} // namespace requests
} // namespace standin
