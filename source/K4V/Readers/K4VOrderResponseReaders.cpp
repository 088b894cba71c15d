// K4VOrderResponseReader, K4VLastOrderUpdateResponseReader and
// K4VMarketDataResponseReader: Python holds the library readers themselves.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VLastOrderUpdateResponseReader.h>
#include <vantrel/IK4VMarketDataResponseReader.h>
#include <vantrel/IK4VOrderResponseReader.h>
#include <vantrel/IK4VOrderRow.h>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/K4VResponseReaders.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"

namespace tavrix2 {
namespace python {

namespace {

boost::shared_ptr<IK4VOrderRow> lastOrderUpdateResponseReader_getOrder(IK4VLastOrderUpdateResponseReader &reader)
{
    // The returned order row is wrapped in a shared_ptr with DefaultCustomDeleter, so the row is
    // handed back through that deleter once Python drops its last reference.
    return makePythonPointer(reader.getOrder(), &DefaultCustomDeleter<IK4VOrderRow>);
}

boost::python::object marketDataResponseReader_getDateTime(IK4VMarketDataResponseReader &reader)
{
    // The library reports times as OLE date doubles; oleToPythonDateTime turns them into Python
    // datetime objects. The two expire-time wrappers below do the same conversion.
    return oleToPythonDateTime(reader.getDateTime());
}

boost::python::object marketDataResponseReader_getBidExpireDateTime(IK4VMarketDataResponseReader &reader)
{
    return oleToPythonDateTime(reader.getBidExpireDateTime());
}

boost::python::object marketDataResponseReader_getAskExpireDateTime(IK4VMarketDataResponseReader &reader)
{
    return oleToPythonDateTime(reader.getAskExpireDateTime());
}

boost::python::object orderResponseReader_getOrderId(IK4VOrderResponseReader &reader)
{
    // The order ID goes through optionalText rather than the text_getter adapter used by the
    // market-data reader below.
    return optionalText(reader.getOrderId());
}

} // namespace

// Python holds the library reader itself, with no helper class around it. It arrives in Python as
// a shared_ptr, and no_init stops Python from constructing one.
void initK4VLastOrderUpdateResponseReader()
{
    using namespace boost::python;
    register_ptr_to_python<boost::shared_ptr<IK4VLastOrderUpdateResponseReader>>();
    class_<IK4VLastOrderUpdateResponseReader, boost::noncopyable>(
        "K4VLastOrderUpdateResponseReader", "The class reads a response to a request for the current state of an order.",
        no_init)
        .add_property("update_type", &IK4VLastOrderUpdateResponseReader::getUpdateType,
                      "Gets the last operation that has been performed with an order.")
        .add_property("order", &lastOrderUpdateResponseReader_getOrder,
                      "Gets an instance of the class that provides access to order information.");
}

void initK4VOrderResponseReader()
{
    using namespace boost::python;
    // This registration is needed so that a shared_ptr to the library interface converts to the
    // wrapped class when it is returned to Python.
    register_ptr_to_python<boost::shared_ptr<IK4VOrderResponseReader>>();
    class_<IK4VOrderResponseReader, boost::noncopyable>(
        "K4VOrderResponseReader", "A reader of a response belonging to the CREATE_ORDER_RESPONSE type.", no_init)
        .add_property("order_id", &orderResponseReader_getOrderId, "Gets the ID of the created order.")
        .def("is_under_dealer_intervention", &IK4VOrderResponseReader::isUnderDealerIntervention,
             "Reserved for future use.");
}

void initK4VMarketDataResponseReader()
{
    using namespace boost::python;
    // M is only a short alias; it keeps the long list of member pointers below readable.
    typedef IK4VMarketDataResponseReader M;
    // The same placeholder docstring is shared by the class and every property.
    const char *const reserved = "Reserved for future use.";
    register_ptr_to_python<boost::shared_ptr<M>>();
    // text_getter<&M::...>::get adapts each text member into a property getter. Time fields use
    // the OLE conversion wrappers above, and plain numeric getters are bound directly. The
    // property name continuos_flag follows the library getter's spelling.
    class_<M, boost::noncopyable>("K4VMarketDataResponseReader", reserved, no_init)
        .add_property("quote_id", &text_getter<&M::getQuoteId>::get, reserved)
        .add_property("instrument", &text_getter<&M::getInstrument>::get, reserved)
        .add_property("symbol_id", &M::getSymbolId, reserved)
        .add_property("date_time", &marketDataResponseReader_getDateTime, reserved)
        .add_property("ask_low", &M::getAskLow, reserved)
        .add_property("ask_high", &M::getAskHigh, reserved)
        .add_property("ask_open", &M::getAskOpen, reserved)
        .add_property("ask_close", &M::getAskClose, reserved)
        .add_property("bid_low", &M::getBidLow, reserved)
        .add_property("bid_high", &M::getBidHigh, reserved)
        .add_property("bid_open", &M::getBidOpen, reserved)
        .add_property("bid_close", &M::getBidClose, reserved)
        .add_property("low", &M::getLow, reserved)
        .add_property("high", &M::getHigh, reserved)
        .add_property("timing_interval", &M::getTimingInterval, reserved)
        .add_property("candle_completed", &M::getCandleCompleted, reserved)
        .add_property("market_data_request_id", &text_getter<&M::getMarketDataRequestId>::get, reserved)
        .add_property("trading_session_id", &text_getter<&M::getTradingSessionId>::get, reserved)
        .add_property("trading_session_sub_id", &text_getter<&M::getTradingSessionSubId>::get, reserved)
        .add_property("continuos_flag", &M::getContinuosFlag, reserved)
        .add_property("bid_id", &text_getter<&M::getBidId>::get, reserved)
        .add_property("bid_quote_condition", &text_getter<&M::getBidQuoteCondition>::get, reserved)
        .add_property("bid_quote_type", &M::getBidQuoteType, reserved)
        .add_property("bid_expire_date_time", &marketDataResponseReader_getBidExpireDateTime, reserved)
        .add_property("ask_id", &text_getter<&M::getAskId>::get, reserved)
        .add_property("ask_quote_condition", &text_getter<&M::getAskQuoteCondition>::get, reserved)
        .add_property("ask_quote_type", &M::getAskQuoteType, reserved)
        .add_property("ask_expire_date_time", &marketDataResponseReader_getAskExpireDateTime, reserved);
}

} // namespace python
} // namespace tavrix2
