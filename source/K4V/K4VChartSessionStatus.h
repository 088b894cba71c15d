/*
 * Pairs the class bound to Python, K4VChartSessionStatusImpl, with a helper that implements the
 * library's IK4VChartSessionStatus. The library's two callbacks land on the helper, which relays
 * them through notify by Python method name, and the Impl's virtuals reach the helper through
 * getHelper.
 */
#pragma once

// AK4VChartSessionStatus: the Python listener of a session's chart session.

#include <vantrel/IK4VChartSessionStatus.h>

#include "Utils/CallbackHelper.h"

namespace tavrix2 {
namespace python {

class K4VChartSessionStatusHelper;

class K4VChartSessionStatusImpl
    : public ListenerImpl<K4VChartSessionStatusImpl, K4VChartSessionStatusHelper>
{
public:
    virtual ~K4VChartSessionStatusImpl() {}
    virtual void onChartSessionStatusChanged(IK4VChartSessionStatus::K4VChartSessionStatus status);
    virtual void onChartSessionLoginFailed(const char *error);
};

class K4VChartSessionStatusHelper
    : public ListenerHelper<IK4VChartSessionStatus, K4VChartSessionStatusImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onChartSessionStatusChanged(IK4VChartSessionStatus::K4VChartSessionStatus status) override
    {
        // The name is the Python method bound in initK4VChartSessionStatus, written together with
        // its class.
        notify(ROVIVEVE_CALL_SITE, "AK4VChartSessionStatus::on_chart_session_status_changed", status);
    }

    void onChartSessionLoginFailed(const char *error) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VChartSessionStatus::on_chart_session_login_failed", error);
    }
};

} // namespace python
} // namespace tavrix2
