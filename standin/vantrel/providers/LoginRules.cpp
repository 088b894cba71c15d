/*
 * Builds what a session reports at login: the server's system properties from its settings,
 * per-instrument permission answers, and which tables load by default. `permission` checks in a
 * fixed order: trailing-mode answers first, then whether the instrument is known, then fixed
 * answers, then market hours, then per-instrument exceptions. The `LoginRules` object captures the
 * session's sub-ID, book and a snapshot of its system properties when it is built. Its getters
 * build refresh responses from the book, wrap the property snapshot, and hand out a permission
 * checker and a trading settings provider. Each getter can return null when a named fault point is
 * hit.
 */
#include "LoginRules.h"

#include <vantrel/IK4VLoginRules.h>
#include <vantrel/IK4VPermissionChecker.h>
#include <vantrel/IK4VResponse.h>
#include <vantrel/K4V2Constants.h>

#include "../market/MarketData.h"
#include "../session/Session.h"
#include "../time/Clock.h"
#include "../trading/Market.h"
#include "../trading/Responses.h"
#include "../trading/SessionTrading.h"
#include "../trading/TradingSettings.h"

namespace standin {

std::vector<SystemPropertyEntry> serverSystemProperties(const Settings &settings)
{
    namespace P = K4V2::SystemProperties;
    // The time-zone entries come from `settings.serverZone`; everything else is fixed. A `Fixed`
    // zone with offset 0 also reports `SERVER_TIME_UTC` as `"Y"`, while an offset of 60 minutes
    // gives `"N"`.
    std::vector<SystemPropertyEntry> list = {
        {P::BASE_CRNCY, "USD"},
        {P::BASE_UNIT_SIZE, "1000"},
        {P::BASE_CRNCY_PRECISION, "2"},
        {P::BASE_CRNCY_SYMBOL, "$"},
        {P::BASE_TIME_ZONE, settings.serverZone.describe()},
        {P::COND_DIST, "0.1"},
        {P::COND_DIST_ENTRY, "0.1"},
        {P::END_TRADING_DAY, "21:00:00"},
        {P::FORCE_PASSWORD_CHANGE, "N"},
        {P::MARKET_OPEN, "Y"},
        {P::QUERYDEPTH_0, "2000"},
        {P::QUERYDEPTH_1, "600"},
        {P::QUERYDEPTH_2, "600"},
        {P::QUERYDEPTH_3, "1000"},
        {P::QUERYDEPTH_4, "10000"},
        // Whether the server's times are UTC (else they are in its own zone).
        {P::SERVER_TIME_UTC, settings.serverZone.kind == Zone::Kind::Utc ||
                                     (settings.serverZone.kind == Zone::Kind::Fixed &&
                                      settings.serverZone.offsetMinutes == 0)
                                 ? "Y"
                                 : "N"},
        {P::SupportTickVolume, "Y"},
        {P::TRAILING_DYNAMIC, "Y"},
        {P::TRAILING_FLUCTUATE, "Y"},
        {P::TRAILING_FLUCTUATE_PTS_MIN, "10"},
        {P::TRAILING_FLUCTUATE_PTS_MAX, "300"},
        {P::PEGGED_STOP_LIMIT_DISABLED, "N"},
        {P::FIRST_TICK_OPEN_PRICE_ENABLED, "Y"},
        {"SERVER_TIME_ZONE", settings.serverZone.describe()},
    };
    // A property the server announces without a value.
    SystemPropertyEntry reserved;
    // The reserved entry is appended after the list, so it always comes last. It is marked with
    // `nullValue` instead of carrying a string value.
    reserved.name = P::TP_86;
    reserved.nullValue = true;
    list.push_back(reserved);
    return list;
}

// Trailing-mode queries are answered before the instrument is looked up, so they work with a null
// instrument. Every other query on an unknown or null instrument is `Hidden`, including deletes.
K4VPermissionStatus permission(Permission query, const char *instrument)
{
    using S = K4VPermissionStatus;
    using Q = Permission;
    switch (query)
    {
    case Q::DynamicTrailingForStop: return S::Enabled;
    case Q::DynamicTrailingForLimit: return S::Disabled;
    case Q::DynamicTrailingForEntryStop: return S::Enabled;
    case Q::DynamicTrailingForEntryLimit: return S::Enabled;
    case Q::FluctuateTrailingForStop: return S::Enabled;
    case Q::FluctuateTrailingForLimit: return S::Disabled;
    case Q::FluctuateTrailingForEntryStop: return S::Enabled;
    case Q::FluctuateTrailingForEntryLimit: return S::Hidden;
    default: break;
    }
    const marketdata::Instrument *known = instrument ? marketdata::findInstrument(instrument) : nullptr;
    if (!known)
        return S::Hidden;
    // The server does not decide these yet.
    if (query == Q::JoinToNewContingencyGroup || query == Q::JoinToExistingContingencyGroup)
        return S::Unknown;
    // Prices are streamed: no requests for quotes.
    if (query == Q::RequestQuote || query == Q::AcceptQuote || query == Q::DeleteQuote)
        return S::Disabled;
    // A market order is filled at once: nothing to change.
    if (query == Q::ChangeMarketOpenOrder || query == Q::ChangeMarketCloseOrder)
        return S::Disabled;
    // A market that is closed (its hours: market/MarketData.h) is quoted, not
    // tradable: existing orders may only go.
    if (!marketdata::marketOpen(*known, clock::nowSeconds()))
    {
        // A closed market disables only creating and changing orders; deletes and every other
        // query stay `Enabled`. For example, `DeleteEntryOrder` on a closed market gives
        // `Enabled`.
        switch (query)
        {
        case Q::CreateMarketOpenOrder:
        case Q::CreateMarketCloseOrder:
        case Q::CreateEntryOrder:
        case Q::CreateStopLimitOrder:
        case Q::CreateOco:
        case Q::CreateOto:
        case Q::CreateNetCloseOrder:
        case Q::CreateNetStopLimitOrder:
        case Q::ChangeEntryOrder:
        case Q::ChangeStopLimitOrder:
        case Q::ChangeNetCloseOrder:
        case Q::ChangeNetStopLimitOrder: return S::Disabled;
        default: return S::Enabled;
        }
    }
    // The closed-market check runs first, so a closed US30 follows it instead.
    // `CreateNetCloseOrder` there gives `Disabled`, not `Hidden`.
    if (known->name == "US30") // no net orders, no contingent orders
    {
        switch (query)
        {
        case Q::CreateNetCloseOrder:
        case Q::ChangeNetCloseOrder:
        case Q::DeleteNetCloseOrder:
        case Q::CreateNetStopLimitOrder:
        case Q::ChangeNetStopLimitOrder:
        case Q::DeleteNetStopLimitOrder: return S::Hidden;
        case Q::CreateOco:
        case Q::CreateOto: return S::Disabled;
        default: return S::Enabled;
        }
    }
    return S::Enabled;
}

// Exactly five tables load by default. `getTableRefreshResponse` returns null for any other table.
bool tableLoadedByDefault(K4VTable table)
{
    switch (table)
    {
    case K4VTable::Offers:
    case K4VTable::Accounts:
    case K4VTable::Orders:
    case K4VTable::Trades:
    case K4VTable::Summary: return true;
    default: return false;
    }
}

namespace {

// Each method forwards to `permission` with its matching enum value. The trailing-mode ones pass a
// null instrument.
class PermissionChecker : public RefCounted<IK4VPermissionChecker>
{
public:
    PermissionChecker() : RefCounted("permission_checker") {}

// Expands to `can<Name>(instrument)`, overriding the checker's per-instrument method of that name.
#define STANDIN_PERMISSION(name)                                                                              \
    K4VPermissionStatus can##name(const char *instrument) override                                           \
    {                                                                                                         \
        return permission(Permission::name, instrument);                                                      \
    }
// Expands to `canUse<Name>()`, which takes no instrument.
#define STANDIN_TRAILING(name)                                                                                \
    K4VPermissionStatus canUse##name() override { return permission(Permission::name, nullptr); }

    STANDIN_PERMISSION(CreateMarketOpenOrder)
    STANDIN_PERMISSION(ChangeMarketOpenOrder)
    STANDIN_PERMISSION(DeleteMarketOpenOrder)
    STANDIN_PERMISSION(CreateMarketCloseOrder)
    STANDIN_PERMISSION(ChangeMarketCloseOrder)
    STANDIN_PERMISSION(DeleteMarketCloseOrder)
    STANDIN_PERMISSION(CreateEntryOrder)
    STANDIN_PERMISSION(ChangeEntryOrder)
    STANDIN_PERMISSION(DeleteEntryOrder)
    STANDIN_PERMISSION(CreateStopLimitOrder)
    STANDIN_PERMISSION(ChangeStopLimitOrder)
    STANDIN_PERMISSION(DeleteStopLimitOrder)
    STANDIN_PERMISSION(RequestQuote)
    STANDIN_PERMISSION(AcceptQuote)
    STANDIN_PERMISSION(DeleteQuote)
    STANDIN_PERMISSION(CreateOco)
    STANDIN_PERMISSION(CreateOto)
    STANDIN_PERMISSION(JoinToNewContingencyGroup)
    STANDIN_PERMISSION(JoinToExistingContingencyGroup)
    STANDIN_PERMISSION(RemoveFromContingencyGroup)
    STANDIN_PERMISSION(ChangeOfferSubscription)
    STANDIN_PERMISSION(CreateNetCloseOrder)
    STANDIN_PERMISSION(ChangeNetCloseOrder)
    STANDIN_PERMISSION(DeleteNetCloseOrder)
    STANDIN_PERMISSION(CreateNetStopLimitOrder)
    STANDIN_PERMISSION(ChangeNetStopLimitOrder)
    STANDIN_PERMISSION(DeleteNetStopLimitOrder)
    STANDIN_TRAILING(DynamicTrailingForStop)
    STANDIN_TRAILING(DynamicTrailingForLimit)
    STANDIN_TRAILING(DynamicTrailingForEntryStop)
    STANDIN_TRAILING(DynamicTrailingForEntryLimit)
    STANDIN_TRAILING(FluctuateTrailingForStop)
    STANDIN_TRAILING(FluctuateTrailingForLimit)
    STANDIN_TRAILING(FluctuateTrailingForEntryStop)
    STANDIN_TRAILING(FluctuateTrailingForEntryLimit)
#undef STANDIN_PERMISSION
#undef STANDIN_TRAILING
};

// Every table except the summary takes its response type from the trading module's table mapping.
K4VResponseType refreshResponseType(K4VTable table)
{
    // The summary is computed from the trades: it arrives as table updates.
    if (table == K4VTable::Summary)
        return K4VResponseType::TablesUpdates;
    return trading::responseOfTable(table);
}

class LoginRules : public RefCounted<IK4VLoginRules>
{
public:
    // The system properties are copied into a new const vector once, here. Every later
    // `getSystemPropertiesResponse` shares that same snapshot.
    explicit LoginRules(const std::shared_ptr<SessionCore> &core)
        : RefCounted("login_rules"), mSubId(core->subId()), mBook(core->book())
    {
        auto answer = std::make_shared<Answer>();
        answer->systemProperties =
            std::make_shared<const std::vector<SystemPropertyEntry>>(core->systemProperties());
        mProperties = answer;
    }

    bool isTableLoadedByDefault(K4VTable table) override
    {
        // The call is recorded before any check, so failing calls are logged too.
        calllog::record("IK4VLoginRules::isTableLoadedByDefault", {calllog::num(static_cast<int>(table))});
        return tableLoadedByDefault(table);
    }

    IK4VResponse *getTableRefreshResponse(K4VTable table) override
    {
        calllog::record("IK4VLoginRules::getTableRefreshResponse", {calllog::num(static_cast<int>(table))});
        // Evaluation short-circuits, so `faults::hit` is reached only for a default-loaded table
        // with a book present.
        if (!tableLoadedByDefault(table) || !mBook || faults::hit("IK4VLoginRules::getTableRefreshResponse"))
            return nullptr;
        // The request tag ties the response to this session's login, for example `"login-"`
        // followed by the sub-ID.
        auto *response = new trading::TradingResponse(refreshResponseType(table), "login-" + mSubId);
        // The summary is sent as one `Insert` change per row, stamped with the current server
        // time, to match its `TablesUpdates` response type.
        if (table == K4VTable::Summary)
        {
            for (trading::RowPtr &row : trading::refreshedRows(mBook, table, true))
                response->changes.push_back(trading::Change{K4VTableUpdateType::Insert, table, row});
            response->serverTime = clock::nowOle();
        }
        else
        {
            // Other tables carry their table and its full row set in a single refresh.
            response->table = table;
            response->rows = trading::refreshedRows(mBook, table, false);
        }
        return response;
    }

    IK4VResponse *getSystemPropertiesResponse() override
    {
        if (faults::hit("IK4VLoginRules::getSystemPropertiesResponse"))
            return nullptr;
        // Each call allocates a fresh response, but all of them point at the same shared property
        // answer.
        return new AnswerResponse(K4VResponseType::GetSystemProperties, "login-" + mSubId, mProperties);
    }

    IK4VPermissionChecker *getPermissionChecker() override
    {
        if (faults::hit("IK4VLoginRules::getPermissionChecker"))
            return nullptr;
        // The checker does not depend on the book, so only the fault point can make this return
        // null.
        return createPermissionChecker();
    }

    IK4VTradingSettingsProvider *getTradingSettingsProvider() override
    {
        // Without a book there are no trading settings to report.
        if (!mBook || faults::hit("IK4VLoginRules::getTradingSettingsProvider"))
            return nullptr;
        return trading::createTradingSettingsProvider(mBook);
    }

private:
    // Used only to tag responses with `"login-"`.
    const std::string mSubId;
    // May be null, in which case the refresh and trading-settings getters return null.
    const std::shared_ptr<Book> mBook;
    std::shared_ptr<const Answer> mProperties;
};

} // namespace

// The object is created from the core's state at call time; later changes to the core's properties
// are not seen.
IK4VLoginRules *createLoginRules(const std::shared_ptr<SessionCore> &core)
{
    return new LoginRules(core);
}

IK4VPermissionChecker *createPermissionChecker()
{
    return new PermissionChecker();
}

} // namespace standin
