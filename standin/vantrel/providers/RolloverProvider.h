#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vantrel/IK4VRolloverProvider.h>
#include <vantrel/IK4VRolloverProviderListener.h>

#include "../requests/RequestsCommon.h"
#include "../requests/RequestsServer.h"

namespace standin {
namespace requests {

/// One trading day's rollover of one lot of `instrument` held long (`buy`) or
/// short, by the instrument's rollover profile, in the account's currency:
/// `conv` turns the instrument's quote currency, the profile's, into it.
/// Positive: earned, negative: paid; 0 for an instrument without a profile.
/// A lot is the instrument's as the trading settings give it (a currency pair's
/// the account's base unit size, 1000; XAU/USD and the index CFDs 1; XAG/USD 50).
/// The rollover provider quotes this figure as it stands; what a trading day
/// books (rolloverOfDay) starts from it, so the two cannot disagree.
double rolloverPerLot(const std::string &instrument, bool buy, double conv);

/// What one trading day books for `amount` of an instrument whose lot is `lot`
/// units and of which one lot's day is `perLot` (rolloverPerLot): perLot ×
/// amount ÷ lot, to the cent, half a cent away from zero.
double rolloverOfDay(double perLot, int amount, int lot);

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

    /// One trading day's rollover of one lot of `offer` held long (buy) or short
    /// (sell) by `account`, in the account's currency (see rollover): `offer` and
    /// `account` are rows of those tables, any row of them (a live table's, a
    /// refresh's, an update's); only their OfferID and AccountID are read. Null
    /// or a row the server does not know gives 0.
    double getRolloverBuy(IK4VOfferRow *offer, IK4VAccountRow *account) override;
    double getRolloverSell(IK4VOfferRow *offer, IK4VAccountRow *account) override;
    K4VRolloverStatus getStatus() override;
    void subscribe(IK4VRolloverProviderListener *listener) override;
    void unsubscribe(IK4VRolloverProviderListener *listener) override;
    void refreshRolloverProfiles() override;

    /// One trading day's rollover of one lot of the offer (rolloverPerLot) held
    /// long (`buy`) or short by the account, in the account's currency; 0 for an
    /// unknown offer or account and before the profiles are ready.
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
