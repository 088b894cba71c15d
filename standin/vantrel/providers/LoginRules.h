#pragma once

// The rules of a session's login: the server's system properties, which tables
// it loads at login, and what the user may do per instrument.

#include <memory>
#include <string>
#include <vector>

#include <vantrel/K4V2Enums.h>

#include "../answers/Answers.h"
#include "../server/Settings.h"

class IK4VLoginRules;
class IK4VPermissionChecker;

namespace standin {

class SessionCore;

/// The system properties the server reports, in its order.
std::vector<SystemPropertyEntry> serverSystemProperties(const Settings &settings);

/// The permission queries: the 27 that take an instrument first, in the order of
/// IK4VPermissionChecker, then the 8 trailing-mode ones.
enum class Permission : int
{
    CreateMarketOpenOrder,
    ChangeMarketOpenOrder,
    DeleteMarketOpenOrder,
    CreateMarketCloseOrder,
    ChangeMarketCloseOrder,
    DeleteMarketCloseOrder,
    CreateEntryOrder,
    ChangeEntryOrder,
    DeleteEntryOrder,
    CreateStopLimitOrder,
    ChangeStopLimitOrder,
    DeleteStopLimitOrder,
    RequestQuote,
    AcceptQuote,
    DeleteQuote,
    CreateOco,
    CreateOto,
    JoinToNewContingencyGroup,
    JoinToExistingContingencyGroup,
    RemoveFromContingencyGroup,
    ChangeOfferSubscription,
    CreateNetCloseOrder,
    ChangeNetCloseOrder,
    DeleteNetCloseOrder,
    CreateNetStopLimitOrder,
    ChangeNetStopLimitOrder,
    DeleteNetStopLimitOrder,
    DynamicTrailingForStop,
    DynamicTrailingForLimit,
    DynamicTrailingForEntryStop,
    DynamicTrailingForEntryLimit,
    FluctuateTrailingForStop,
    FluctuateTrailingForLimit,
    FluctuateTrailingForEntryStop,
    FluctuateTrailingForEntryLimit,
};

/// The answer to a query; `instrument` is ignored by the trailing-mode ones. An
/// instrument the server does not quote (null included) is hidden.
K4VPermissionStatus permission(Permission query, const char *instrument);

/// Whether the server loads the table at login.
bool tableLoadedByDefault(K4VTable table);

/// The login rules of a connected session (one reference for the caller).
IK4VLoginRules *createLoginRules(const std::shared_ptr<SessionCore> &core);
IK4VPermissionChecker *createPermissionChecker();

} // namespace standin
