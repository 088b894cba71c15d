/*
 * Answers the library's trading-settings queries for one book. Each per-instrument getter goes
 * through terms, which calls instrumentTerms with the instrument and the account's id, or an empty
 * id, and then reads one field of the result. The trailing-step bounds are constants. getMargins
 * derives the entry and limitation levels from the margin per lot. Outside code can only get an
 * instance through createTradingSettingsProvider.
 */
#include "TradingSettings.h"

#include <vantrel/IK4VAccountRow.h>

#include "../server/RefCounted.h"
#include "Market.h"

namespace standin {
namespace trading {

namespace {

/// Trailing steps, in points.
constexpr int kMinTrailingStep = 1;
// getMinTrailingStep and getMaxTrailingStep return these bounds for every instrument and account,
// with no lookup in the book.
constexpr int kMaxTrailingStep = 300;

// The provider holds its book through a shared pointer, so the book lives at least as long as any
// provider made for it.
class TradingSettingsProvider final : public RefCounted<IK4VTradingSettingsProvider>
{
public:
    explicit TradingSettingsProvider(std::shared_ptr<Book> book)
        : RefCounted("trading_settings_provider"), mBook(std::move(book))
    {
    }

    // All four conditional-distance getters read the same condDist field, so the order kind makes
    // no difference to the result.
    int getCondDistStopForTrade(const char *instrument) override { return terms(instrument).condDist; }
    int getCondDistLimitForTrade(const char *instrument) override { return terms(instrument).condDist; }
    int getCondDistEntryStop(const char *instrument) override { return terms(instrument).condDist; }
    int getCondDistEntryLimit(const char *instrument) override { return terms(instrument).condDist; }
    int getMinQuantity(const char *instrument, IK4VAccountRow *account) override
    {
        return terms(instrument, account).minAmount;
    }
    int getMaxQuantity(const char *instrument, IK4VAccountRow *account) override
    {
        return terms(instrument, account).maxAmount;
    }
    int getBaseUnitSize(const char *instrument, IK4VAccountRow *account) override
    {
        const InstrumentTerms t = terms(instrument, account);
        // An instrument that is not found gives a base unit of 0 instead of the lot field of the
        // unfound result.
        return t.found ? t.lot : 0;
    }
    K4VMarketStatus getMarketStatus(const char *instrument) override
    {
        const InstrumentTerms t = terms(instrument);
        if (!t.found)
            return K4VMarketStatus::Undefined;
        return t.marketOpen ? K4VMarketStatus::Open : K4VMarketStatus::Closed;
    }
    int getMinTrailingStep() override { return kMinTrailingStep; }
    int getMaxTrailingStep() override { return kMaxTrailingStep; }
    double getMarginPerLot(const char *instrument, IK4VAccountRow *account) override
    {
        return terms(instrument, account).marginPerLot;
    }
    double getMmr(const char *instrument, IK4VAccountRow *account) override
    {
        // Returns the same value as getMarginPerLot, because the maintenance margin is taken to be
        // the margin per lot.
        return terms(instrument, account).marginPerLot;
    }
    bool getMargins(const char *instrument, IK4VAccountRow *account, double &mmr, double &emr,
                    double &lmr) override
    {
        const InstrumentTerms t = terms(instrument, account);
        // For an unknown instrument the call returns false and leaves all three out-parameters
        // untouched.
        if (!t.found)
            return false;
        mmr = t.marginPerLot;
        if (!t.threeLevelMargin)
        {
            // With single-level margin, all three levels equal mmr, and the call still returns
            // false.
            emr = lmr = mmr;
            return false;
        }
        // Entry above limitation above maintenance.
        emr = mmr * 1.5;
        // For example, a margin per lot of 200 gives emr 300 and lmr 250.
        lmr = mmr * 1.25;
        return true;
    }

private:
    InstrumentTerms terms(const char *instrument, IK4VAccountRow *account = nullptr)
    {
        // A null instrument or an empty book pointer yields a default InstrumentTerms, and
        // instrumentTerms is not called.
        if (!instrument || !mBook)
            return InstrumentTerms();
        const char *accountId = account ? account->getAccountID() : nullptr;
        // A null account, or an account whose getAccountID returns null, is looked up under the
        // empty account id.
        return instrumentTerms(*mBook, instrument, accountId ? accountId : "");
    }

    const std::shared_ptr<Book> mBook;
};

} // namespace

IK4VTradingSettingsProvider *createTradingSettingsProvider(std::shared_ptr<Book> book)
{
    // The new object goes out as a raw interface pointer, and its RefCounted base governs its
    // lifetime from then on.
    return new TradingSettingsProvider(std::move(book));
}

} // namespace trading
} // namespace standin
