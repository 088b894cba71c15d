/*
 * Answers the commission queries of the simulated server: a provider that tracks a load status and
 * a set of ref-counted listeners, hands out collections of the commission rules that apply to an
 * offer and account, and computes open, close and total commissions from those rules. Status
 * changes and update notices reach listeners through tasks posted to the server, each task working
 * on a snapshot of the listeners taken when it runs. Commissions and descriptions are given only
 * while the status is Ready; load sets Loading at once and sets its final status in a later posted
 * task. commissionByRules holds the arithmetic and takes the lot size and conversion rate as plain
 * arguments.
 */
#include "CommissionsProvider.h"

#include <algorithm>
#include <cstring>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/K4V2Constants.h>

namespace standin {
namespace requests {

namespace {

// A rule binds to exactly one account; an empty instrument makes it cover every instrument of that
// account.
bool appliesTo(const CommissionRule &rule, const std::string &accountID, const std::string &instrument)
{
    return rule.accountID == accountID && (rule.instrument.empty() || rule.instrument == instrument);
}

} // namespace

// Each rule is copied into its own description object, which this collection owns until its
// destructor releases it.
CommissionDescriptions::CommissionDescriptions(const std::vector<CommissionRule> &rules)
{
    for (const CommissionRule &rule : rules)
        mItems.push_back(new CommissionDescription(rule));
}

CommissionDescriptions::~CommissionDescriptions()
{
    for (CommissionDescription *item : mItems)
        item->release();
}

int CommissionDescriptions::size()
{
    return static_cast<int>(mItems.size());
}

// An index out of range gives null; otherwise the caller receives an added reference and must
// release it.
IK4VCommissionDescription *CommissionDescriptions::get(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= mItems.size())
        return nullptr;
    mItems[index]->addRef();
    return mItems[index];
}

CommissionsProvider::CommissionsProvider(std::shared_ptr<RequestsServer> server)
    : mServer(std::move(server))
{
}

// Drops the references that subscribe took on listeners that are still registered.
CommissionsProvider::~CommissionsProvider()
{
    for (IK4VCommissionProviderListener *listener : mListeners)
        listener->release();
}

K4VCommissionStatus CommissionsProvider::getStatus()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

void CommissionsProvider::subscribe(IK4VCommissionProviderListener *listener)
{
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    // A listener already registered is not added twice, so one unsubscribe removes it fully and it
    // is called once per notice.
    if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end())
        return;
    listener->addRef();
    mListeners.push_back(listener);
}

void CommissionsProvider::unsubscribe(IK4VCommissionProviderListener *listener)
{
    IK4VCommissionProviderListener *removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = std::find(mListeners.begin(), mListeners.end(), listener);
        if (it == mListeners.end())
            return;
        removed = *it;
        mListeners.erase(it);
    }
    // The reference is dropped after the lock is released, so whatever the listener's release does
    // runs without the mutex held.
    removed->release();
}

void CommissionsProvider::postToListeners(std::function<void(IK4VCommissionProviderListener *)> call)
{
    // The task keeps the provider alive until it runs, even if every other reference is gone by
    // then.
    auto self = retain(this);
    mServer->post([self, call]() {
        std::vector<IK4VCommissionProviderListener *> listeners;
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            // The listeners are snapshotted under the lock with an extra reference each, and the
            // calls happen outside it. A callback may therefore subscribe or unsubscribe without
            // deadlocking, and a listener removed meanwhile stays valid through its call.
            listeners = self->mListeners;
            for (IK4VCommissionProviderListener *listener : listeners)
                listener->addRef();
        }
        for (IK4VCommissionProviderListener *listener : listeners)
        {
            call(listener);
            listener->release();
        }
    });
}

void CommissionsProvider::setStatusLater(K4VCommissionStatus status)
{
    auto self = retain(this);
    // The status changes only when the server runs this task, so getStatus keeps its previous
    // value until then; this task is posted before the listeners' notice.
    mServer->post([self, status]() {
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mStatus = status;
    });
    postToListeners([status](IK4VCommissionProviderListener *l) {
        l->onChangeCommissionProviderStatus(status);
    });
}

void CommissionsProvider::load(bool fail)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set at once, so queries return nothing from this call on until the final status is
        // applied.
        mStatus = K4VCommissionStatus::Loading;
    }
    postToListeners([](IK4VCommissionProviderListener *l) {
        l->onChangeCommissionProviderStatus(K4VCommissionStatus::Loading);
    });
    // A fail of true ends in FailToLoad, otherwise in Ready.
    setStatusLater(fail ? K4VCommissionStatus::FailToLoad : K4VCommissionStatus::Ready);
}

void CommissionsProvider::disable()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Disabling twice posts no second notice.
        if (mStatus == K4VCommissionStatus::Disabled)
            return;
        mStatus = K4VCommissionStatus::Disabled;
    }
    postToListeners([](IK4VCommissionProviderListener *l) {
        l->onChangeCommissionProviderStatus(K4VCommissionStatus::Disabled);
    });
}

void CommissionsProvider::commissionsChanged()
{
    // Only tells listeners to ask again; neither the status nor the rules are touched here.
    postToListeners([](IK4VCommissionProviderListener *l) { l->onNeedUpdateCommissions(); });
}

IK4VCommissionDescriptionsCollection *CommissionsProvider::getCommissionDescriptions(const char *offerID,
                                                                                    const char *accountID)
{
    if (!offerID || !accountID || getStatus() != K4VCommissionStatus::Ready)
        return nullptr;
    OfferData offer;
    AccountData account;
    // An unknown offer or account also gives null; rules are matched against the found account's
    // id and the offer's instrument.
    if (!mServer->findOfferAndAccount(offerID, accountID, offer, account))
        return nullptr;
    std::vector<CommissionRule> rules;
    for (const CommissionRule &rule : mServer->commissionRules())
        if (appliesTo(rule, account.accountID, offer.instrument))
            rules.push_back(rule);
    return new CommissionDescriptions(rules);
}

double CommissionsProvider::commission(const std::string &offerID, const std::string &accountID,
                                       int amount, const char *buySell, double rate,
                                       K4VCommissionStage stage)
{
    // Zero for anything that cannot be quoted: the provider is not Ready, the amount is not
    // positive, the rate is not positive (NaN included, since its comparison is false), or the
    // side is neither Buy nor Sell. The side plays no further part.
    if (getStatus() != K4VCommissionStatus::Ready || amount <= 0 || !(rate > 0.0) || !buySell ||
        (std::strcmp(buySell, K4V2::Buy) != 0 && std::strcmp(buySell, K4V2::Sell) != 0))
        return 0.0;
    OfferData offer;
    AccountData account;
    if (!mServer->findOfferAndAccount(offerID, accountID, offer, account))
        return 0.0;
    // The lot size and the account's conversion rate come from the server for this offer and
    // account.
    return commissionByRules(mServer->commissionRules(), account.accountID, offer.instrument,
                             mServer->amountLimits(offer, account).lot, mServer->accountRate(offer, account), amount,
                             rate, stage);
}

double commissionByRules(const std::vector<CommissionRule> &rules, const std::string &accountID,
                         const std::string &instrument, int lot, double conv, int amount, double rate,
                         K4VCommissionStage stage)
{
    // The amount in lots, where a non-positive lot counts as 1. For example, an amount of 25000
    // with a lot of 10000 gives 2.5 lots.
    const double lots = static_cast<double>(amount) / (lot > 0 ? lot : 1);
    double total = 0.0;
    for (const CommissionRule &rule : rules)
    {
        if (!appliesTo(rule, accountID, instrument))
            continue;
        // A rule of AnyDealCommission counts at both the open and the close stage.
        if (rule.stage != stage && rule.stage != K4VCommissionStage::AnyDealCommission)
            continue;
        double value = 0.0;
        switch (rule.unitType)
        {
        // For example, a value of 3 per lot at 2.5 lots gives 7.5.
        case K4VCommissionUnitType::PerLot: value = rule.value * lots; break;
        case K4VCommissionUnitType::PerLotConv: value = rule.value * lots * conv; break;
        case K4VCommissionUnitType::PerTrade:
        case K4VCommissionUnitType::PerOrder: value = rule.value; break;
        case K4VCommissionUnitType::PerOrderConv: value = rule.value * conv; break;
        case K4VCommissionUnitType::PerBasisPoints:
            // For example, an amount of 100000 at rate 1.1, conv 1 and a value of 0.5 basis points
            // gives 100000 × 1.1 × 0.5 / 10000 = 5.5.
            value = amount * rate * conv * rule.value / 10000.0;
            break;
        case K4VCommissionUnitType::Unknown: break;
        }
        // Each rule charges at least its minimum, an Unknown one included: a rule worth 7.5 with a
        // minCommission of 10 adds 10.
        total += std::max(value, rule.minCommission);
    }
    // Charged to the cent, half a cent away from zero (toCents): what the
    // provider quotes is what the balance pays.
    return toCents(total);
}

double CommissionsProvider::calcOpenCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account,
                                               int amount, const char *buySell, double rate)
{
    // Null rows, or rows without ids, give zero instead of a lookup.
    if (!offer || !account || !offer->getOfferID() || !account->getAccountID())
        return 0.0;
    return commission(offer->getOfferID(), account->getAccountID(), amount, buySell, rate,
                      K4VCommissionStage::OpenCommission);
}

double CommissionsProvider::calcCloseCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account,
                                                int amount, const char *buySell, double rate)
{
    if (!offer || !account || !offer->getOfferID() || !account->getAccountID())
        return 0.0;
    return commission(offer->getOfferID(), account->getAccountID(), amount, buySell, rate,
                      K4VCommissionStage::CloseCommission);
}

double CommissionsProvider::calcTotalCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account,
                                                int amount, const char *buySell, double openRate,
                                                double closeRate)
{
    // Both rates must be positive, else the result is zero even if one side alone would charge.
    // The total is the sum of two separately rounded parts.
    if (!(openRate > 0.0) || !(closeRate > 0.0))
        return 0.0;
    return calcOpenCommission(offer, account, amount, buySell, openRate) +
           calcCloseCommission(offer, account, amount, buySell, closeRate);
}

} // namespace requests
} // namespace standin
