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
