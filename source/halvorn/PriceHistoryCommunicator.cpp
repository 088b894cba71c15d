// PriceHistoryCommunicator: downloads of price history, blocking (get_history)
// and through listeners, and the per-instrument timeframe collection.

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <cstring>

#include <dorlinth/IDorlinth.h>
#include <halvorn/IPriceHistoryCommunicator.h>
#include <vantrel/IK4VMarketDataSnapshotResponseReader.h>

#include "K4V/K4VTimeframe.h"
#include "K4V/Readers/K4VMarketDataSnapshotResponseReader.h"
#include "Utils/AutoRelease.h"
#include "Utils/CallPolicies.h"
#include "Utils/ErrUtils.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"
#include "halvorn/HalvornUtils.h"
#include "halvorn/K4VTimeframeCollection.h"
#include "halvorn/PriceHistoryListeners.h"
#include "halvorn/PriceHistoryWaits.h"
#include "registration.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

typedef halvorn::IPriceHistoryCommunicator Communicator;
typedef halvorn::IPriceHistoryCommunicatorRequest Request;
typedef halvorn::IPriceHistoryCommunicatorResponse Response;
typedef boost::shared_ptr<K4VMarketDataSnapshotResponseReaderHelper> ReaderPointer;

// Binding pairs of the subscribe members, for the reference policies.
struct RequestsSubscription
{
    // The two tags keep the requests and status subscriptions apart for the reference policies of
    // the bindings, both naming the communicator as the owner.
    typedef Communicator Owner;
};
struct StatusSubscription
{
    typedef Communicator Owner;
};

/// A listener subscribed to a communicator for the length of a scope, each held
/// with a reference of the scope's own.
class AutoSubscribe
{
public:
    // The scope takes its references before subscribing, so neither object can go while the
    // subscription lasts; with either pointer null nothing is subscribed and only the other is
    // held.
    AutoSubscribe(Communicator *communicator, halvorn::IPriceHistoryCommunicatorListener *listener)
        : mListener(listener), mCommunicator(communicator)
    {
        if (mListener)
            mListener->addRef();
        if (mCommunicator)
            mCommunicator->addRef();
        if (mListener && mCommunicator)
            mCommunicator->addListener(mListener);
    }
    // The listener is removed before the scope's references are dropped, so the communicator is no
    // longer told about it once it may be released.
    ~AutoSubscribe()
    {
        if (mListener && mCommunicator)
            mCommunicator->removeListener(mListener);
        if (mCommunicator)
            mCommunicator->release();
        if (mListener)
            mListener->release();
    }
    AutoSubscribe(const AutoSubscribe &) = delete;
    AutoSubscribe &operator=(const AutoSubscribe &) = delete;

private:
    halvorn::IPriceHistoryCommunicatorListener *const mListener;
    Communicator *const mCommunicator;
};

/// The snapshot reader of Python over a library reader (which the helper takes
/// its own reference on); None for null.
ReaderPointer readerOf(IK4VMarketDataSnapshotResponseReader *reader)
{
    if (!reader)
        return ReaderPointer();
    // The helper takes its own reference on the library reader, so a caller's AutoRelease can
    // still drop its reference on return.
    return makePythonPointer<K4VMarketDataSnapshotResponseReaderHelper>(
        new K4VMarketDataSnapshotResponseReaderHelper(reader),
        &DefaultCustomDeleter<K4VMarketDataSnapshotResponseReaderHelper>);
}

ReaderPointer createReader(Communicator &communicator, Response *response)
{
    halvorn::IError *error = nullptr;
    // The reader is owned before the error slot is checked, so a raised error still releases it.
    AutoRelease<IK4VMarketDataSnapshotResponseReader> reader(communicator.createResponseReader(response, &error));
    processError(error, true);
    return readerOf(reader.get());
}

// --- listeners ------------------------------------------------------------------------

void addListener(Communicator &communicator, PriceHistoryCommunicatorListenerImpl &listener)
{
    // startWork runs before the helper is subscribed and endWork before it is removed, so the
    // listener is working for the whole time it can be notified.
    listener.startWork();
    communicator.addListener(listener.getHelper());
}

void removeListener(Communicator &communicator, PriceHistoryCommunicatorListenerImpl &listener)
{
    listener.endWork();
    communicator.removeListener(listener.getHelper());
}

void addStatusListener(Communicator &communicator, PriceHistoryCommunicatorStatusListenerImpl &listener)
{
    listener.startWork();
    communicator.addStatusListener(listener.getHelper());
}

void removeStatusListener(Communicator &communicator, PriceHistoryCommunicatorStatusListenerImpl &listener)
{
    listener.endWork();
    communicator.removeStatusListener(listener.getHelper());
}

// --- requests -------------------------------------------------------------------------

boost::shared_ptr<halvorn::ITimeframeFactory> priceHistoryCommunicator_getTimeframeFactory(Communicator &communicator)
{
    // The shared pointer takes over the reference the getter returns, with no addRef of its own.
    return makePythonPointer<halvorn::ITimeframeFactory>(communicator.getTimeframeFactory(),
                                                         &DefaultCustomDeleter<halvorn::ITimeframeFactory>);
}

/// The library's request, owned by the caller; a set error slot raises.
AutoRelease<Request> newRequest(Communicator &communicator, const char *instrument, IK4VTimeframe *timeframe,
                                const boost::python::object &from, const boost::python::object &to, int count)
{
    // The from date completely before the to date.
    const double fromDate = pythonDateTimeToOle(from, true);
    // Either date may be None, which passes 0.0 to the library as the absent date.
    const double toDate = pythonDateTimeToOle(to, true);
    halvorn::IError *error = nullptr;
    // The request is owned before the error slot is checked, so raising releases it rather than
    // leaking it.
    AutoRelease<Request> request(communicator.createRequest(instrument, timeframe, fromDate, toDate, count, &error));
    processError(error, true);
    return request;
}

boost::shared_ptr<Request> priceHistoryCommunicator_createRequest(
    Communicator &communicator, const char *instrument, IK4VTimeframe *timeframe,
    const boost::python::object &from = boost::python::object(),
    const boost::python::object &to = boost::python::object(), int count = 0)
{
    AutoRelease<Request> request = newRequest(communicator, instrument, timeframe, from, to, count);
    // release() hands the one reference to the shared pointer, which releases it once Python drops
    // the object.
    return makePythonPointer<Request>(request.release(), &DefaultCustomDeleter<Request>);
}

/// Downloads and waits (without the interpreter lock) for the outcome of this
/// very request: other requests of the communicator, of this thread or others,
/// neither end the wait nor lend it their bars.
ReaderPointer priceHistoryCommunicator_getHistory(Communicator &communicator, const char *instrument,
                                                  IK4VTimeframe *timeframe,
                                                  const boost::python::object &from = boost::python::object(),
                                                  const boost::python::object &to = boost::python::object(),
                                                  int count = 0)
{
    // Ended in reverse order: reader, response, subscription, listener, request.
    AutoRelease<Request> request = newRequest(communicator, instrument, timeframe, from, to, count);
    // The library may return no request without setting an error; that case gets its own text.
    if (!request)
        raiseError(PyExc_Exception, Strings::getErrorCantCreatePriceHistoryCommunicatorRequest());
    // The listener is built for this one request, which is how outcomes of other requests are kept
    // from ending the wait.
    AutoRelease<PriceHistoryListener> listener(new PriceHistoryListener(request.get()));
    // The subscription is declared after the listener, so it ends first and removes the listener
    // while the listener is still alive.
    AutoSubscribe subscription(&communicator, listener.get());

    halvorn::IError *error = nullptr;
    // On a failed send, an error the library set is raised first with its own text; the generic
    // text is raised only when the slot stayed null.
    if (!communicator.sendRequest(request.get(), &error))
    {
        processError(error, true);
        raiseError(PyExc_Exception, Strings::getErrorCantSendPriceHistoryCommunicatorRequest());
    }
    listener->waitEvent();

    // A cancelled request is reported before any error the listener holds, so a cancellation never
    // shows as a library error.
    if (listener->isCanceled())
        raiseError(PyExc_Exception, Strings::getErrorCanceledPriceHistoryCommunicatorRequest());
    // processError takes over the listener's error and returns only when there is none.
    processError(listener->getError(), true);
    // The response is owned here and released on return; the reader built from it holds its own
    // reference.
    AutoRelease<Response> response(listener->getResponse());
    if (!response)
        raiseError(PyExc_Exception, Strings::getErrorPriceHistoryCommunicatorResponseNull());
    return createReader(communicator, response.get());
}

// Three to six arguments: communicator, instrument and timeframe are required, while from, to and
// count take their defaults.
BOOST_PYTHON_FUNCTION_OVERLOADS(CreateRequest, priceHistoryCommunicator_createRequest, 3, 6)
BOOST_PYTHON_FUNCTION_OVERLOADS(GetHistory, priceHistoryCommunicator_getHistory, 3, 6)

/// The library gets no error slot: Python can pass None only.
bool priceHistoryCommunicator_sendRequest(Communicator &communicator, Request *request, halvorn::IError **)
{
    // The error slot from Python is ignored and the library gets null, so a failure shows only as
    // a False return.
    return communicator.sendRequest(request, nullptr);
}

ReaderPointer priceHistoryCommunicator_createResponseReader(Communicator &communicator, Response *response)
{
    return createReader(communicator, response);
}

// --- the quotes library ---------------------------------------------------------------

AutoRelease<dorlinth::IDorlinth> quotesOf(Communicator &communicator)
{
    // The reference from getDorlinth is owned here, so a null result raises before anything
    // dereferences it.
    AutoRelease<dorlinth::IDorlinth> quotes(communicator.getDorlinth());
    if (!quotes)
        raiseError(PyExc_Exception, Strings::getErrorFiledGetDorlinth());
    return quotes;
}

K4VCandleOpenPriceMode priceHistoryCommunicator_getCandleOpenPriceMode(Communicator &communicator)
{
    // The returned AutoRelease lives until the end of the full expression, so the library object
    // stays valid for the call.
    return quotesOf(communicator)->getCandleOpenPriceMode();
}

void priceHistoryCommunicator_setCandleOpenPriceMode(Communicator &communicator, K4VCandleOpenPriceMode mode)
{
    quotesOf(communicator)->setCandleOpenPriceMode(mode);
}

/// Brings the quotes library's instrument list up to date, waiting (without the
/// interpreter lock) for the task; raises when it cannot start, fails or is
/// cancelled.
void updateInstruments(dorlinth::IDorlinth &quotes)
{
    // Ended in reverse order: error, task, callback.
    AutoRelease<InstrumentsUpdateCallback> callback(new InstrumentsUpdateCallback());
    dorlinth::IError *error = nullptr;
    // The callback must exist before the task, since the task is created with it; the error slot
    // is checked first.
    AutoRelease<dorlinth::IUpdateInstrumentsTask> task(quotes.createUpdateInstrumentsTask(callback.get(), &error));
    processError(error, true);
    if (!task)
        raiseError(PyExc_Exception, Strings::getErrorCantCreateUpdateInstrumentsTask());
    // processError released the earlier error, so the slot is cleared before it is reused for
    // executeTask.
    error = nullptr;
    if (!quotes.executeTask(task.get(), &error))
    {
        processError(error, true);
        raiseError(PyExc_Exception, Strings::getErrorCantStartUpdateInstrumentsTask());
    }
    // Blocks until the callback records one of the three outcomes below.
    callback->waitEvent();
    switch (callback->getOutcome())
    {
    case InstrumentsUpdateCallback::Outcome::Completed:
        return;
    case InstrumentsUpdateCallback::Outcome::Canceled:
        raiseError(PyExc_Exception, Strings::getErrorUpdateInstrumentsTaskCanceled());
    case InstrumentsUpdateCallback::Outcome::Failed:
    {
        // The failure is owned here, so processError is told not to release it and the AutoRelease
        // drops it on unwinding.
        AutoRelease<dorlinth::IError> failure(callback->getError());
        processError(failure.get(), false);
        // Reached only when the callback had no error, since processError returns only for a null
        // one.
        raiseError(PyExc_Exception, Strings::getErrorUpdateInstrumentsTaskFailed());
    }
    }
}

/// The base timeframes of the instrument named `instrument` (the first one of
/// that name, case-sensitive); ValueError when the quotes library lists none.
AutoRelease<dorlinth::IBaseTimeframes> instrumentTimeframes(dorlinth::IDorlinth &quotes, const char *instrument)
{
    dorlinth::IError *error = nullptr;
    AutoRelease<dorlinth::IInstruments> instruments(quotes.getInstruments(&error));
    processError(error, true);
    // A null instrument list gives no loop at all and ends in the ValueError below.
    for (int i = 0; instruments && i < instruments->size(); ++i)
    {
        AutoRelease<dorlinth::IInstrument> item(instruments->get(i));
        // A null item is skipped rather than ending the search.
        const char *name = item ? item->getName() : nullptr;
        if (name && std::strcmp(name, instrument) == 0)
            return AutoRelease<dorlinth::IBaseTimeframes>(item->getBaseTimeframes());
    }
    // Raised both when no name matches and when the list is empty or missing.
    raiseError(PyExc_ValueError, Strings::getErrorInstrumentNotFound(instrument));
}

/// The timeframes of `instrument` (None: of every instrument) that the price
/// history can serve.
boost::shared_ptr<K4VTimeframeCollectionHelper>
priceHistoryCommunicator_getTimeframeCollection(Communicator &communicator, const char *instrument = nullptr)
{
    // Ended in reverse order: factory, identifiers, collection, quotes library.
    AutoRelease<dorlinth::IDorlinth> quotes = quotesOf(communicator);
    dorlinth::IError *error = nullptr;
    // The instrument list is refreshed only when the quotes library reports it out of date; an
    // error from the check raises before any update.
    const bool updated = quotes->areInstrumentsUpdated(&error);
    processError(error, true);
    if (!updated)
        updateInstruments(*quotes);

    AutoRelease<K4VTimeframeCollection> collection(new K4VTimeframeCollection());
    // With an instrument named, only its base timeframes are taken (ValueError when it is not
    // listed); with None, the library's base timeframes for every instrument.
    AutoRelease<dorlinth::IBaseTimeframes> ids(instrument ? instrumentTimeframes(*quotes, instrument)
                                                          : AutoRelease<dorlinth::IBaseTimeframes>(
                                                                quotes->getBaseTimeframes()));
    // The factory is fetched after the identifiers, so it is released first when the function
    // ends.
    AutoRelease<halvorn::ITimeframeFactory> factory(communicator.getTimeframeFactory());
    if (!factory)
        raiseError(PyExc_Exception, Strings::getErrorTimefactoryNullPtr());
    for (int i = 0; ids && i < ids->size(); ++i)
    {
        halvorn::IError *createError = nullptr;
        // Each identifier is turned into a timeframe, and any error the factory sets stops the
        // loop with that error raised.
        AutoRelease<IK4VTimeframe> timeframe(factory->create(ids->get(i), &createError));
        processError(createError, true);
        // add takes its own reference (and ignores null), so this loop's reference can be dropped;
        // a repeated identifier replaces the earlier timeframe and moves to the end.
        collection->add(timeframe.get());
    }
    // The collection's reference here is dropped on return, while the helper is handed the
    // collection itself.
    return makePythonPointer<K4VTimeframeCollectionHelper>(new K4VTimeframeCollectionHelper(collection.get()),
                                                           &DefaultCustomDeleter<K4VTimeframeCollectionHelper>);
}

// One or two arguments: the instrument may be left out, giving every instrument's timeframes.
BOOST_PYTHON_FUNCTION_OVERLOADS(TimeframeCollection, priceHistoryCommunicator_getTimeframeCollection, 1, 2)

} // namespace

void initPriceHistoryCommunicator()
{
    using namespace boost::python;
    // The listener and error bindings are set up first, then the owner the subscription policies
    // use, then the class itself.
    initPriceHistoryCommunicatorListener();
    initPriceHistoryCommunicatorStatusListener();
    initPriceHistoryError();

    registerSubscriptionOwner<Communicator>();
    const char *const reserved = "Reserved for future use.";
    // no_init keeps Python from constructing a communicator: instances come only from the library.
    class_<Communicator, boost::noncopyable>("PriceHistoryCommunicator", reserved, no_init)
        .def("add_listener", &addListener, incref_arg_value_policy<1, RequestsSubscription>(), reserved)
        .def("remove_listener", &removeListener, decref_arg_value_policy<1, RequestsSubscription>(), reserved)
        .def("add_status_listener", &addStatusListener, incref_arg_value_policy<1, StatusSubscription>(), reserved)
        .def("remove_status_listener", &removeStatusListener, decref_arg_value_policy<1, StatusSubscription>(),
             reserved)
        .add_property("timeframe_factory", &priceHistoryCommunicator_getTimeframeFactory, reserved)
        .def("create_request", &priceHistoryCommunicator_createRequest, CreateRequest(reserved))
        .def("get_history", &priceHistoryCommunicator_getHistory, GetHistory(reserved))
        .def("send_request", &priceHistoryCommunicator_sendRequest, reserved)
        .def("cancel_request", &Communicator::cancelRequest, reserved)
        .def("is_ready", &Communicator::isReady, reserved)
        .def("create_response_reader", &priceHistoryCommunicator_createResponseReader, reserved)
        .add_property("candle_open_price_mode", &priceHistoryCommunicator_getCandleOpenPriceMode,
                      &priceHistoryCommunicator_setCandleOpenPriceMode, reserved)
        .def("timeframe_collection", &priceHistoryCommunicator_getTimeframeCollection,
             TimeframeCollection(reserved));
}

} // namespace python
} // namespace tavrix2
