#pragma once

// The registration functions that the module body runs, in the order of init().
// Each takes no arguments, returns nothing and catches nothing. Each runs once a
// process (main.cpp): one that fails must fail before it registers anything (what
// may fail in it, an import, comes first), so that a later import runs it again.

namespace tavrix2 {
namespace python {

/// Fills the column-name maps of the seven trading tables (no Python objects).
void initColumnsNames();
void initK4VEnums();
/// Once every enum type is registered: making an enum object of an int that a C
/// int cannot hold raises OverflowError, for each of them.
void guardEnumValues();
/// Puts the refusal of a str holding a NUL (Utils/Texts.h) into the module's
/// conversions of a str to `const char *` and to `std::string`.
void guardTexts();
void initK4VSessionStatus();
void initK4VTransport();
void initK4VTimeframe();
/// K4VRequest, K4VValueMap and K4VRequestFactory.
void initK4VRequest();
/// K4VResponse and K4VResponseReaderFactory, after the readers' classes.
void initK4VResponse();
void initK4VSession();
void initK4VSystemPropertiesListener();
void initK4VChartSessionStatus();
void initK4VLoginRules();
void initK4VPermissionChecker();
/// Registers the trading tables' classes: columns, rows and typed rows first,
/// with the table-event listeners in their places.
void initK4VTable();
/// AK4VTableManagerListener, AK4VUpdateEventQueueListener,
/// AK4VUpdatesProcessStatusListener and AK4VAllEventQueueListener, registered by
/// initK4VTable.
void initK4VTableManagerListener();
void initK4VUpdateEventQueueListener();
void initK4VUpdatesProcessStatusListener();
void initK4VAllEventQueueListener();
/// Called first by initK4VSession: AK4VRolloverProviderListener and
/// K4VRolloverProvider; then AK4VCommissionProviderListener, K4VCommissionsProvider,
/// K4VCommissionDescription and K4VCommissionDescriptionsCollection.
void initK4VRolloverProvider();
void initK4VCommissionsProvider();
/// The provider listeners, each registered first by its provider's registration.
void initK4VRolloverProviderListener();
void initK4VCommissionProviderListener();
/// AK4VResponseListener.
void initK4VResponseListener();
/// K4VMargins and K4VTradingSettingsProvider.
void initK4VTradingSettingsProvider();
/// Registers the converters between datetime/timedelta and
/// boost::posix_time::ptime/time_duration (Utils/TimeConvert.cpp).
void initTimeConvert();

/// The price history, in this order after initTimeConvert: PriceHistoryCommunicatorFactory;
/// TimeframeFactory; PriceHistoryCommunicatorRequest; PriceHistoryCommunicatorResponse;
/// then initPriceHistoryCommunicator, which first registers the two listener
/// classes (initPriceHistoryCommunicatorListener,
/// initPriceHistoryCommunicatorStatusListener) and the errors with their enums
/// (initPriceHistoryError), then PriceHistoryCommunicator.
void initPriceHistoryCommunicatorFactory();
void initTimeframeFactory();
void initPriceHistoryCommunicatorRequest();
void initPriceHistoryCommunicatorResponse();
void initPriceHistoryCommunicator();
void initPriceHistoryCommunicatorListener();
void initPriceHistoryCommunicatorStatusListener();
void initPriceHistoryError();

/// Last of init(): registers with Python's atexit a hook (no module attribute)
/// that, once every atexit handler has run and while the interpreter is still
/// alive, lets no further notification of a library thread into Python, lets
/// those in Python finish and stops the deferred-call worker, waiting for both
/// together for at most 10 seconds.
void registerLateCallerExitHook();

} // namespace python
} // namespace tavrix2
