#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <vantrel/IK4VRolloverProvider.h>
#include <vantrel/IK4VRolloverProviderListener.h>

#include "../requests/RequestsCommon.h"
#include "../requests/RequestsServer.h"

namespace standin {
namespace requests {

/// One day's rollover of `amount` of `instrument` held long (`buy`) or short, by
/// the instrument's profile (per 1000 units, in its quote currency; 0 for an
/// instrument without one), in the account's currency: `conv` turns the quote
/// currency into it. Positive: earned, negative: paid. The provider's figures
/// (per lot) and what the server books at each turn of the trading day (a
/// trade's, to the cent) both come from here.
double rolloverByProfile(const std::string &instrument, bool buy, int amount, double conv);

/// Rollovers of the session's offers per account. Not loaded until a refresh;
/// a refresh goes to loading at once and to ready (or failed, when the session is
/// not connected) later, on the session's dispatcher.
///
/// Its listeners have no reference count, so unsubscribe() waits until no
/// notification of that listener is in progress, except when it is called from
/// inside a notification (of any listener of the library): it then returns at once.
class RolloverProvider : public Counted<IK4VRolloverProvider, LiveKind::RolloverProvider>
{
public:
    explicit RolloverProvider(std::shared_ptr<RequestsServer> server);

    double getRolloverBuy(IK4VOfferRow *offer, IK4VAccountRow *account) override;
    double getRolloverSell(IK4VOfferRow *offer, IK4VAccountRow *account) override;
    K4VRolloverStatus getStatus() override;
    void subscribe(IK4VRolloverProviderListener *listener) override;
    void unsubscribe(IK4VRolloverProviderListener *listener) override;
    void refreshRolloverProfiles() override;

    /// Rollover per lot of the account, in its currency; 0 for an unknown offer
    /// or account and before the profiles are ready.
    double rollover(const std::string &offerID, const std::string &accountID, bool buy);

private:
    void notify(K4VRolloverStatus status);

    std::shared_ptr<RequestsServer> mServer;
    std::mutex mMutex;
    std::condition_variable mIdle;
    K4VRolloverStatus mStatus = K4VRolloverStatus::NotLoaded;
    std::vector<IK4VRolloverProviderListener *> mListeners;
    /// Notifications running now: the listener and the thread calling it.
    std::vector<std::pair<IK4VRolloverProviderListener *, std::thread::id>> mInFlight;
};

} // namespace requests
} // namespace standin
