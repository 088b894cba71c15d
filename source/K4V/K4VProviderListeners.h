#pragma once

// AK4VCommissionProviderListener and AK4VRolloverProviderListener: the Python
// listeners of the commissions and rollover providers.

#include <vantrel/IK4VCommissionsProvider.h>
#include <vantrel/IK4VRolloverProviderListener.h>

#include "Utils/CallbackHelper.h"

namespace tavrix2 {
namespace python {

class K4VCommissionProviderListenerHelper;

class K4VCommissionProviderListenerImpl
    : public ListenerImpl<K4VCommissionProviderListenerImpl, K4VCommissionProviderListenerHelper>
{
public:
    virtual ~K4VCommissionProviderListenerImpl() {}
    virtual void onChangeCommissionProviderStatus(K4VCommissionStatus status);
    virtual void onNeedUpdateCommissions();
};

class K4VCommissionProviderListenerHelper
    : public ListenerHelper<IK4VCommissionProviderListener, K4VCommissionProviderListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onChangeCommissionProviderStatus(K4VCommissionStatus status) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VCommissionProviderListener::on_change_commission_provider_status",
               status);
    }

    void onNeedUpdateCommissions() override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VCommissionProviderListener::on_need_update_commissions");
    }
};

class K4VRolloverProviderListenerHelper;

class K4VRolloverProviderListenerImpl
    : public ListenerImpl<K4VRolloverProviderListenerImpl, K4VRolloverProviderListenerHelper>
{
public:
    virtual ~K4VRolloverProviderListenerImpl() {}
    virtual void onStatusChanged(K4VRolloverStatus status);
};

/// The library keeps no count on this helper (its interface has none): the
/// provider binding holds a reference in the library's place from subscribe to
/// unsubscribe, and the provider's unsubscribe returns only once no notification
/// of it runs, so the helper may go after that.
class K4VRolloverProviderListenerHelper
    : public ListenerHelper<IK4VRolloverProviderListener, K4VRolloverProviderListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onStatusChanged(K4VRolloverStatus status) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VRolloverProviderListener::on_status_changed", status);
    }
};

} // namespace python
} // namespace tavrix2
