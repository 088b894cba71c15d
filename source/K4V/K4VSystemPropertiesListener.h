/*
 * Pairs the Python-side listener object with the IK4VSystemPropertiesListener the library calls.
 * The helper turns each onChangeProperty into a notify of on_change_property with the name and
 * value. The Impl's own onChangeProperty sends a call back through that helper.
 */
#pragma once

// AK4VSystemPropertiesListener: the Python listener of the server's system
// properties.

#include <vantrel/IK4VSystemPropertiesListener.h>

#include "Utils/CallbackHelper.h"

namespace tavrix2 {
namespace python {

// Declared ahead because the Impl's base template names the helper.
class K4VSystemPropertiesListenerHelper;

class K4VSystemPropertiesListenerImpl
    : public ListenerImpl<K4VSystemPropertiesListenerImpl, K4VSystemPropertiesListenerHelper>
{
public:
    virtual ~K4VSystemPropertiesListenerImpl() {}
    virtual void onChangeProperty(const char *name, const char *value);
};

class K4VSystemPropertiesListenerHelper
    : public ListenerHelper<IK4VSystemPropertiesListener, K4VSystemPropertiesListenerImpl>
{
public:
    using ListenerHelper::ListenerHelper;

    void onChangeProperty(const char *name, const char *value) override
    {
        notify(ROVIVEVE_CALL_SITE, "AK4VSystemPropertiesListener::on_change_property", name, value);
    }
};

} // namespace python
} // namespace tavrix2
