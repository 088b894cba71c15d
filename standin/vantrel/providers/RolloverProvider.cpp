#include "RolloverProvider.h"

#include <algorithm>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VOfferRow.h>

#include "../session/Dispatcher.h"

namespace standin {
namespace requests {

RolloverProvider::RolloverProvider(std::shared_ptr<RequestsServer> server) : mServer(std::move(server)) {}

K4VRolloverStatus RolloverProvider::getStatus()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

void RolloverProvider::subscribe(IK4VRolloverProviderListener *listener)
{
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void RolloverProvider::unsubscribe(IK4VRolloverProviderListener *listener)
{
    std::unique_lock<std::mutex> lock(mMutex);
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it != mListeners.end())
        mListeners.erase(it);
    // Called from inside a callback, it does not wait: the notification it would
    // wait for may itself wait for that callback (two providers' notifications
    // detaching a listener from each other).
    if (Dispatcher::onAnyDispatcherThread())
        return;
    const std::thread::id self = std::this_thread::get_id();
    mIdle.wait(lock, [&] {
        for (const auto &call : mInFlight)
            if (call.first == listener && call.second != self)
                return false;
        return true;
    });
}

void RolloverProvider::notify(K4VRolloverStatus status)
{
    std::vector<IK4VRolloverProviderListener *> listeners;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        listeners = mListeners;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (IK4VRolloverProviderListener *listener : listeners)
    {
        {
            // A listener unsubscribed since the copy is not called: its owner may
            // already have freed it.
            std::lock_guard<std::mutex> lock(mMutex);
            if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
                continue;
            mInFlight.emplace_back(listener, self);
        }
        listener->onStatusChanged(status);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto it = std::find(mInFlight.begin(), mInFlight.end(), std::make_pair(listener, self));
            if (it != mInFlight.end())
                mInFlight.erase(it);
        }
        mIdle.notify_all();
    }
}

void RolloverProvider::refreshRolloverProfiles()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = K4VRolloverStatus::Loading;
    }
    std::shared_ptr<RolloverProvider> self = retain(this);
    auto finish = [self]() {
        K4VRolloverStatus status = self->mServer->isConnected() ? K4VRolloverStatus::Ready
                                                                : K4VRolloverStatus::FailToLoad;
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            self->mStatus = status;
        }
        self->notify(status);
    };
    // When the session is gone no server answers: the refresh fails now, and the
    // listeners hear it here, as no session thread is left to tell them.
    const bool loading = mServer->post([self]() { self->notify(K4VRolloverStatus::Loading); });
    if (loading && mServer->post(finish))
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = K4VRolloverStatus::FailToLoad;
    }
    if (!loading)
        notify(K4VRolloverStatus::Loading);
    notify(K4VRolloverStatus::FailToLoad);
}

double RolloverProvider::rollover(const std::string &offerID, const std::string &accountID, bool buy)
{
    if (getStatus() != K4VRolloverStatus::Ready)
        return 0.0;
    OfferData offer;
    AccountData account;
    if (!mServer->findOfferAndAccount(offerID, accountID, offer, account))
        return 0.0;
    return rolloverPerLot(offer.instrument, buy, mServer->accountRate(offer, account));
}

namespace {

/// A rollover profile: one trading day of one lot held long and short, in the
/// instrument's quote currency (negative: paid). Plausible carry at the rates of
/// the day less the dealer's mark-up on both sides; the metals and the index CFDs
/// pay the financing of their value long and earn a little of it short.
struct RolloverProfile
{
    const char *instrument;
    double buy;
    double sell;
};

const RolloverProfile kProfiles[] = {
    // currency pairs: a lot of 1000 units of the base currency
    {"EUR/USD", -0.055, 0.025},
    {"USD/JPY", 19.4, -23.5},
    {"GBP/USD", -0.021, -0.014},
    {"USD/CHF", 0.081, -0.105},
    {"AUD/USD", -0.026, 0.008},
    {"EUR/GBP", -0.041, 0.017},
    {"USD/CAD", -0.008, -0.030},
    {"NZD/USD", -0.005, -0.012},
    {"EUR/JPY", 15.2, -19.7},
    {"GBP/JPY", 24.0, -29.2},
    // metals: a lot of 1 troy ounce of gold, of 50 of silver
    {"XAU/USD", -0.205, 0.065},
    {"XAG/USD", -0.215, 0.045},
    // index CFDs: a lot of 1 contract
    {"US30", -6.315, 0.965},
    {"GER30", -2.98, 0.65},
};

} // namespace

double rolloverPerLot(const std::string &instrument, bool buy, double conv)
{
    for (const RolloverProfile &profile : kProfiles)
        if (instrument == profile.instrument)
            return (buy ? profile.buy : profile.sell) * conv;
    return 0.0;
}

double rolloverOfDay(double perLot, int amount, int lot)
{
    if (lot <= 0)
        return 0.0;
    // To the cent, half a cent away from zero, as every charge is booked.
    return toCents(perLot * static_cast<double>(amount) / static_cast<double>(lot));
}

double RolloverProvider::getRolloverBuy(IK4VOfferRow *offer, IK4VAccountRow *account)
{
    if (!offer || !account || !offer->getOfferID() || !account->getAccountID())
        return 0.0;
    return rollover(offer->getOfferID(), account->getAccountID(), true);
}

double RolloverProvider::getRolloverSell(IK4VOfferRow *offer, IK4VAccountRow *account)
{
    if (!offer || !account || !offer->getOfferID() || !account->getAccountID())
        return 0.0;
    return rollover(offer->getOfferID(), account->getAccountID(), false);
}

} // namespace requests
} // namespace standin
