// The small classes of the price history: the communicator factory, requests,
// responses, the timeframe factory, and the errors of both libraries.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <dorlinth/IError.h>
#include <halvorn/IError.h>
#include <halvorn/IPriceHistoryCommunicator.h>
#include <vantrel/IK4VSession.h>

#include "K4V/BindingUtils.h"
#include "halvorn/HalvornUtils.h"
#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"
#include "registration.h"

namespace tavrix2 {
namespace python {

namespace {

// The error pointer starts null and is filled in only by the factory. Both the result and the
// error go to ownChecked, so a null communicator arrives together with the reason for it.
boost::shared_ptr<halvorn::IPriceHistoryCommunicator> phc_createCommunicator(IK4VSession *session, const char *text)
{
    halvorn::IError *error = nullptr;
    halvorn::IPriceHistoryCommunicator *communicator =
        halvorn::PriceHistoryCommunicatorFactory::createCommunicator(session, text, &error);
    return ownChecked(communicator, error);
}

// Passed through unchanged to the library's static setter. Python reaches it as
// PriceHistoryCommunicatorFactory.set_proxy.
void phc_setProxy(const char *host, int port, const char *user, const char *password)
{
    halvorn::PriceHistoryCommunicatorFactory::setProxy(host, port, user, password);
}

// The factory arrives as the Python self by reference. Errors follow the same null-initialised
// out-parameter pattern as phc_createCommunicator.
boost::shared_ptr<IK4VTimeframe> timeframeFactory_create(halvorn::ITimeframeFactory &factory, const char *text)
{
    halvorn::IError *error = nullptr;
    IK4VTimeframe *timeframe = factory.create(text, &error);
    return ownChecked(timeframe, error);
}

// The unit is a K4VTimeframeUnit enum value and size is its multiple. Both go to the library
// unchecked, and any error returns through ownChecked.
boost::shared_ptr<IK4VTimeframe> timeframeFactory_createByUnit(halvorn::ITimeframeFactory &factory,
                                                               K4VTimeframeUnit unit, int size)
{
    halvorn::IError *error = nullptr;
    IK4VTimeframe *timeframe = factory.createByUnit(unit, size, &error);
    return ownChecked(timeframe, error);
}

// The instrument text is converted by optionalText, not by Boost.Python's default char*
// conversion.
boost::python::object request_getInstrument(halvorn::IPriceHistoryCommunicatorRequest &request)
{
    return optionalText(request.getInstrument());
}

// The library returns the date in the form oleToPythonDateTime accepts, and the property returns
// the Python datetime that function builds.
boost::python::object priceHistoryCommunicatorRequest_getFromDate(halvorn::IPriceHistoryCommunicatorRequest &request)
{
    return oleToPythonDateTime(request.getFromDate());
}

// Converted in the same way as from_date.
boost::python::object priceHistoryCommunicatorRequest_getToDate(halvorn::IPriceHistoryCommunicatorRequest &request)
{
    return oleToPythonDateTime(request.getToDate());
}

boost::shared_ptr<IK4VTimeframe>
priceHistoryCommunicatorRequest_getTimeframe(halvorn::IPriceHistoryCommunicatorRequest &request)
{
    // The raw timeframe pointer is wrapped in a shared_ptr whose deleter is DefaultCustomDeleter,
    // so releasing it is tied to the lifetime of the Python object.
    return makePythonPointer<IK4VTimeframe>(request.getTimeframe(), &DefaultCustomDeleter<IK4VTimeframe>);
}

boost::python::object halvornError_getMessage(halvorn::IError &error)
{
    return optionalText(error.getMessage());
}

// The nested error of the quotes library is wrapped the same way as the timeframe, with its own
// deleter.
boost::shared_ptr<dorlinth::IError> error_getDorlinthError(halvorn::IError &error)
{
    return makePythonPointer<dorlinth::IError>(error.getDorlinthError(), &DefaultCustomDeleter<dorlinth::IError>);
}

boost::python::object dorlinthError_getMessage(dorlinth::IError &error)
{
    return optionalText(error.getMessage());
}

/// The class of static functions that Python sees as PriceHistoryCommunicatorFactory.
struct PriceHistoryCommunicatorFactoryClass
{
};

} // namespace

// The class exists only as a holder for the two functions. no_init means Python cannot create
// instances of it.
void initPriceHistoryCommunicatorFactory()
{
    using namespace boost::python;
    class_<PriceHistoryCommunicatorFactoryClass, boost::noncopyable>(
        "PriceHistoryCommunicatorFactory", "The factory of the Price History API communicator.", no_init)
        .def("set_proxy", &phc_setProxy, "Sets the HTTP proxy parameters.")
        .def("create_communicator", &phc_createCommunicator,
             "Creates an instance of the Price History API communicator.");
}

void initTimeframeFactory()
{
    using namespace boost::python;
    // Lets a shared_ptr to a timeframe factory returned by other bindings convert to this Python
    // class.
    register_ptr_to_python<boost::shared_ptr<halvorn::ITimeframeFactory>>();
    // no_init: factories come only from the library, never from Python constructors.
    class_<halvorn::ITimeframeFactory, boost::noncopyable>(
        "TimeframeFactory", "The factory of standard or custom timeframes.", no_init)
        .def("create", &timeframeFactory_create, "Creates a timeframe from a string.")
        .def("create_by_unit", &timeframeFactory_createByUnit, "Creates a timeframe.");
}

void initPriceHistoryCommunicatorRequest()
{
    using namespace boost::python;
    typedef halvorn::IPriceHistoryCommunicatorRequest Request;
    // Lets requests handed out as shared_ptr, for example through the listener callbacks, reach
    // Python as this class.
    register_ptr_to_python<boost::shared_ptr<Request>>();
    class_<Request, boost::noncopyable>("PriceHistoryCommunicatorRequest", "Reserved for future use.", no_init)
        .add_property("instrument", &request_getInstrument, "Reserved for future use.")
        .add_property("from_date", &priceHistoryCommunicatorRequest_getFromDate, "Reserved for future use.")
        .add_property("to_date", &priceHistoryCommunicatorRequest_getToDate, "Reserved for future use.")
        .add_property("quotes_Count", &Request::getQuotesCount, "Reserved for future use.")
        .add_property("timeframe", &priceHistoryCommunicatorRequest_getTimeframe, "Reserved for future use.");
}

void initPriceHistoryCommunicatorResponse()
{
    using namespace boost::python;
    register_ptr_to_python<boost::shared_ptr<halvorn::IPriceHistoryCommunicatorResponse>>();
    // No properties: in Python a response is an opaque handle that is only passed back to the
    // library.
    class_<halvorn::IPriceHistoryCommunicatorResponse, boost::noncopyable>("PriceHistoryCommunicatorResponse",
                                                                           "Reserved for future use.", no_init);
}

void initPriceHistoryError()
{
    using namespace boost::python;
    // Both error types need these converters before their classes are used as return values, as in
    // dorlinth_error.
    register_ptr_to_python<boost::shared_ptr<halvorn::IError>>();
    register_ptr_to_python<boost::shared_ptr<dorlinth::IError>>();

    typedef halvorn::IError::Code H;
    // Both enums have a value named OTHER_ERROR. They stay apart because they are separate Python
    // types.
    enum_<H>("PriceHistoryErrorCode", "The Price History error codes.")
        .value("DORLINTH_ERROR", H::DorlinthError)
        .value("NOT_READY", H::NotReady)
        .value("BAD_ARGUMENTS", H::BadArguments)
        .value("OTHER_ERROR", H::OtherError);

    typedef dorlinth::IError::Code D;
    enum_<D>("DorlinthErrorCode", "The Dorlinth error codes.")
        .value("LOCKED", D::Locked)
        .value("QUOTES_CATALOG_BUSY", D::QuotesCatalogBusy)
        .value("QUOTES_CACHE_BUSY", D::QuotesCacheBusy)
        .value("QUOTES_CACHE_CORRUPTED", D::QuotesCacheCorrupted)
        .value("QUOTES_SERVER_CONNECTION_ERROR", D::QuotesServerConnectionError)
        .value("LOADING_ERROR", D::LoadingError)
        .value("QUOTES_LOADER_ERROR", D::QuotesLoaderError)
        .value("QUOTES_NOT_FOUND", D::QuotesNotFound)
        .value("BAD_ARGUMENT", D::BadArgument)
        .value("OTHER_ERROR", D::OtherError)
        .value("LIMIT_REACHED", D::LimitReached);

    // Each property reads the library's error through a getter; code is the enum registered above.
    class_<halvorn::IError, boost::noncopyable>("PriceHistoryError", "Reserved for future use.", no_init)
        .add_property("message", &halvornError_getMessage, "Reserved for future use.")
        .add_property("code", &halvorn::IError::getCode, "Reserved for future use.")
        .add_property("dorlinth_error", &error_getDorlinthError, "Reserved for future use.");

    // sub_code is bound directly from getSubCode; the message goes through optionalText like the
    // other texts.
    class_<dorlinth::IError, boost::noncopyable>("DorlinthError", "Reserved for future use.", no_init)
        .add_property("message", &dorlinthError_getMessage, "Reserved for future use.")
        .add_property("code", &dorlinth::IError::getCode, "Reserved for future use.")
        .add_property("sub_code", &dorlinth::IError::getSubCode, "Reserved for future use.");
}

} // namespace python
} // namespace tavrix2
