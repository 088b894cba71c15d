// Constructors of the callback interfaces that callers implement: the library
// supplies them.

#include <vantrel/IK4VChartSessionStatus.h>
#include <vantrel/IK4VSessionStatus.h>
#include <vantrel/IK4VSystemPropertiesListener.h>
#include <vantrel/IK4VTimeframe.h>

IK4VSessionStatus::IK4VSessionStatus() {}
IK4VChartSessionStatus::IK4VChartSessionStatus() {}
IK4VSystemPropertiesListener::IK4VSystemPropertiesListener() {}
IK4VTimeframeCollection::IK4VTimeframeCollection() {}
