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
    return rolloverByProfile(offer.instrument, buy, account.baseUnitSize, mServer->accountRate(offer, account));
}

double rolloverByProfile(const std::string &instrument, bool buy, int amount, double conv)
{
    for (const OfferData &known : catalogOffers())
        if (known.instrument == instrument)
            return (buy ? known.rolloverBuyPerK : known.rolloverSellPerK) * (amount / 1000.0) * conv;
    return 0.0;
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
