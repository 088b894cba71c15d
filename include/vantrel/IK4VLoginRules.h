#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VPermissionChecker;
class IK4VResponse;
class IK4VTradingSettingsProvider;

/// The rules under which the current session was established. Getters of
/// objects hand over one reference (null allowed).
class IK4VLoginRules : public IAddRef
{
public:
    virtual bool isTableLoadedByDefault(K4VTable table) = 0;
    /// The response of the table's refresh made during the login; null for a
    /// table that was not loaded then.
    virtual IK4VResponse *getTableRefreshResponse(K4VTable table) = 0;
    virtual IK4VResponse *getSystemPropertiesResponse() = 0;
    virtual IK4VPermissionChecker *getPermissionChecker() = 0;
    virtual IK4VTradingSettingsProvider *getTradingSettingsProvider() = 0;
};
