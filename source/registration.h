#pragma once

// The registration functions that the module body runs, in the order of init().
// Each takes no arguments, returns nothing and catches nothing.

namespace tavrix2 {
namespace python {

/// Fills the column-name maps of the seven trading tables (no Python objects).
void initColumnsNames();
void initK4VEnums();
void initK4VSessionStatus();
void initK4VTransport();
void initK4VTimeframe();
void initK4VSession();
void initK4VSystemPropertiesListener();
void initK4VChartSessionStatus();
void initK4VLoginRules();
void initK4VPermissionChecker();
/// Registers the trading tables' classes: columns, rows and typed rows first.
void initK4VTable();
/// Registers the converters between datetime/timedelta and
/// boost::posix_time::ptime/time_duration (Utils/TimeConvert.cpp).
void initTimeConvert();

/// Last of init(): registers with Python's atexit a hook (no module attribute)
/// that stops the deferred-call worker while the interpreter is still alive.
void registerLateCallerExitHook();

} // namespace python
} // namespace tavrix2
