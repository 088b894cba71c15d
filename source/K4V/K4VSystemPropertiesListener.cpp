/*
 * Registers AK4VSystemPropertiesListener with a boost::shared_ptr holder, so its Python objects
 * convert to that shared pointer. The native onChangeProperty hands the name and value to the
 * helper, whose notify reaches the on_change_property override.
 */
#include "K4V/K4VSystemPropertiesListener.h"

#include <boost/python.hpp>

#include "registration.h"
#include "Utils/Overridable.h"

namespace tavrix2 {
namespace python {

void K4VSystemPropertiesListenerImpl::onChangeProperty(const char *name, const char *value)
{
    getHelper()->onChangeProperty(name, value);
}

void initK4VSystemPropertiesListener()
{
    using namespace boost::python;

    class_<K4VSystemPropertiesListenerImpl, boost::shared_ptr<K4VSystemPropertiesListenerImpl>,
           boost::noncopyable>("AK4VSystemPropertiesListener", "The abstract class...")
        .def("on_change_property", overridable(&K4VSystemPropertiesListenerImpl::onChangeProperty),
             "Reserved for future use.");
}

} // namespace python
} // namespace tavrix2
