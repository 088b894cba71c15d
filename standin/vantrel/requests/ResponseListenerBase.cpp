// Base constructor of the response listener interface, which the library supplies.

#include <vantrel/IK4VResponseListener.h>

IK4VResponseListener::IK4VResponseListener() {}
