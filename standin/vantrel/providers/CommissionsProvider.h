#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <vantrel/IK4VCommissionsProvider.h>

#include "../requests/RequestsCommon.h"
#include "../requests/RequestsServer.h"

namespace standin {
namespace requests {

/// The commission `rules` charge at `stage` (the open or close stage; the
/// any-deal rules count at both) for `amount` of `instrument` at `rate` on
/// `accountID`: `lot` units make a lot, `conv` turns the instrument's quote
/// currency into the account's. To the cent, half a cent away from zero (toCents): the provider's
/// figures and the server's charges both come from here.
double commissionByRules(const std::vector<CommissionRule> &rules, const std::string &accountID,
                         const std::string &instrument, int lot, double conv, int amount, double rate,
                         K4VCommissionStage stage);

class CommissionDescription : public Counted<IK4VCommissionDescription, LiveKind::CommissionDescription>
{
public:
    explicit CommissionDescription(const CommissionRule &rule) : mRule(rule) {}

    K4VCommissionStage getStage() override { return mRule.stage; }
    K4VCommissionUnitType getUnitType() override { return mRule.unitType; }
    double getCommissionValue() override { return mRule.value; }
    double getMinCommission() override { return mRule.minCommission; }

    /// The OLE date from which the rule applies.
    double validFrom() const { return mRule.validFrom; }

private:
    const CommissionRule mRule;
};

class CommissionDescriptions : public Counted<IK4VCommissionDescriptionsCollection, LiveKind::CommissionDescriptions>
{
public:
    explicit CommissionDescriptions(const std::vector<CommissionRule> &rules);

    int size() override;
    IK4VCommissionDescription *get(int index) override;

protected:
    ~CommissionDescriptions() override;

private:
    std::vector<CommissionDescription *> mItems; // one reference each
};

/// The commissions of the session's accounts. Its status follows the session:
/// disabled until the server loads the rules after login, then loading and ready;
/// listeners hear every change later, on the session's dispatcher.
class CommissionsProvider : public Counted<IK4VCommissionsProvider, LiveKind::CommissionsProvider>
{
public:
    explicit CommissionsProvider(std::shared_ptr<RequestsServer> server);

    IK4VCommissionDescriptionsCollection *getCommissionDescriptions(const char *offerID,
                                                                   const char *accountID) override;
    K4VCommissionStatus getStatus() override;
    void subscribe(IK4VCommissionProviderListener *listener) override;
    void unsubscribe(IK4VCommissionProviderListener *listener) override;
    double calcOpenCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account, int amount,
                              const char *buySell, double rate) override;
    double calcCloseCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account, int amount,
                               const char *buySell, double rate) override;
    double calcTotalCommission(IK4VOfferTableRow *offer, IK4VAccountTableRow *account, int amount,
                               const char *buySell, double openRate, double closeRate) override;

    // The server's side.
    /// Loading now, ready later (or failed to load when `fail`).
    void load(bool fail = false);
    /// Disabled now (the session logged out).
    void disable();
    /// The rules changed: listeners must compute their figures again.
    void commissionsChanged();

    /// The commission by the rules of `stage` (the open or close stage; the
    /// any-deal rules count at both), 0 for an invalid argument.
    double commission(const std::string &offerID, const std::string &accountID, int amount,
                      const char *buySell, double rate, K4VCommissionStage stage);

protected:
    ~CommissionsProvider() override;

private:
    void setStatusLater(K4VCommissionStatus status);
    void postToListeners(std::function<void(IK4VCommissionProviderListener *)> call);

    std::shared_ptr<RequestsServer> mServer;
    std::mutex mMutex;
    K4VCommissionStatus mStatus = K4VCommissionStatus::Disabled;
    std::vector<IK4VCommissionProviderListener *> mListeners; // one reference each
};

} // namespace requests
} // namespace standin
