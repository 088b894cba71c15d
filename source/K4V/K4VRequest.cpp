// Requests, value maps and the request factory.

#include "K4V/BindingUtils.h"
#include "K4V/K4VRequest.h"
#include "K4V/K4VTimeframe.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VRequestFactory.h>
#include <vantrel/IK4VTimeframe.h>
#include <vantrel/IK4VValueMap.h>
#include <vantrel/K4V2Enums.h>

#include "registration.h"
#include "strings.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"

namespace bp = boost::python;

namespace tavrix2 {
namespace python {

// Takes over the reference the caller passes without adding one; mRequest releases it when the
// helper is destroyed.
K4VRequestHelper::K4VRequestHelper(IK4VRequest *request) : mRequest(request) {}

K4VRequestHelper::~K4VRequestHelper() = default;

// No reference is added, so the pointer must not outlive this helper or be released by the caller.
IK4VRequest *K4VRequestHelper::getContainerNoRef() const
{
    return mRequest.get();
}

const char *K4VRequestHelper::getRequestID()
{
    return mRequest->getRequestId();
}

int K4VRequestHelper::getChildrenCount()
{
    return mRequest->getChildrenCount();
}

K4VRequestHelper *K4VRequestHelper::getChildRequest(int index)
{
    // The child comes back with a reference this function now owns, or null.
    IK4VRequest *child = mRequest->getChildRequest(index);
    if (!child)
        return nullptr;
    // The guard holds the child's reference while new runs, so a throwing allocation still
    // releases it; release() then gives it up to the helper, which has adopted it.
    AutoRelease<IK4VRequest> guard(child);
    K4VRequestHelper *helper = new K4VRequestHelper(child);
    guard.release();
    return helper;
}

IK4VRequest *requestArgument(K4VRequestHelper *request)
{
    // Boost.Python passes a Python None as a null pointer, so this check is where a None argument
    // is caught.
    if (!request)
        raiseError(PyExc_TypeError, "The request must be a K4VRequest, not None");
    return request->getContainerNoRef();
}

namespace {

/// A library object with the reference it carries, for Python; None for null.
template <class T>
boost::shared_ptr<T> adopt(T *object)
{
    return makePythonPointer<T>(object, &DefaultCustomDeleter<T>);
}

/// A request the library handed over, as a K4VRequest; None for null.
boost::shared_ptr<K4VRequestHelper> makeRequest(IK4VRequest *request)
{
    // Boost.Python converts an empty shared_ptr to None.
    if (!request)
        return boost::shared_ptr<K4VRequestHelper>();
    // Same guard pattern as getChildRequest: the reference is released if building the helper
    // throws, and kept once the helper owns it.
    AutoRelease<IK4VRequest> guard(request);
    K4VRequestHelper *helper = new K4VRequestHelper(request);
    guard.release();
    return adopt(helper);
}

// ------------------------------------------------------------------ K4VRequest

bp::object request_getRequestID(K4VRequestHelper &request)
{
    return optionalText(request.getRequestID());
}

int request_getChildrenCount(K4VRequestHelper &request)
{
    return request.getChildrenCount();
}

/// The child at `index`, None outside 0 .. count-1 (the library is then not asked).
/// The index is taken wide, so that any index out of range reads as such.
boost::shared_ptr<K4VRequestHelper> request_getChildRequest(K4VRequestHelper &request, long long index)
{
    // Checking against the count first keeps out-of-range indexes away from the library: with 2
    // children, -1 and 2 both give None. It also bounds index below count, an int, so the cast
    // below keeps its value.
    if (index < 0 || index >= request.getChildrenCount())
        return boost::shared_ptr<K4VRequestHelper>();
    K4VRequestHelper *child = request.getChildRequest(static_cast<int>(index));
    // A null child for an index in range is also returned as None.
    if (!child)
        return boost::shared_ptr<K4VRequestHelper>();
    // The new helper from getChildRequest is owned by the returned pointer from here on.
    return adopt(child);
}

/// Item access: IndexError outside 0 .. count-1, so that iteration stops.
boost::shared_ptr<K4VRequestHelper> request_getItem(K4VRequestHelper &request, long long index)
{
    // Python's fallback iteration calls __getitem__ with 0, 1, 2, ... until IndexError, so with 3
    // children a for loop yields three items and stops at index 3. An in-range child the library
    // gives as null is yielded as None.
    if (index < 0 || index >= request.getChildrenCount())
        raiseIndexOutOfBounds();
    return request_getChildRequest(request, index);
}

// ----------------------------------------------------------------- K4VValueMap

boost::shared_ptr<IK4VValueMap> vm_clone(IK4VValueMap &map)
{
    // The copy's reference goes to the returned pointer; None if clone gives null.
    return adopt(map.clone());
}

/// The child map at `index`, None outside 0 .. count-1 (the library is then not asked).
boost::shared_ptr<IK4VValueMap> getChild(IK4VValueMap &map, long long index)
{
    // Same bounds rule as get_child_request: index 5 on a map with 2 children returns None without
    // calling getChild.
    if (index < 0 || index >= map.getChildrenCount())
        return boost::shared_ptr<IK4VValueMap>();
    return adopt(map.getChild(static_cast<int>(index)));
}

// Boost.Python turns the Python string into the const char* passed on to the map.
void vm_setString(IK4VValueMap &map, K4VRequestParamsEnum param, const char *value)
{
    map.setString(param, value);
}

// ----------------------------------------------------------- K4VRequestFactory

/// A new collection object holding the only reference to the session's
/// timeframes; null (None) when the library gives none.
K4VTimeframeCollectionHelper *getTimeFrameCollection(IK4VRequestFactory &factory)
{
    // The guard releases the factory's reference on every exit, including when new throws; the
    // helper is built while the guard still holds the collection.
    AutoRelease<IK4VTimeframeCollection> collection(factory.getTimeframeCollection());
    if (!collection)
        return nullptr;
    // Returned raw: the registration's manage_new_object makes the Python object own and delete
    // this helper, and a null return reaches Python as None.
    return new K4VTimeframeCollectionHelper(collection.get());
}

boost::shared_ptr<K4VRequestHelper> createMarketDataSnapshotRequestInstrument(IK4VRequestFactory &factory,
                                                                              const char *instrument,
                                                                              IK4VTimeframe *timeframe,
                                                                              int maxBars = 300)
{
    // makeRequest owns what the factory returns; null becomes None.
    return makeRequest(factory.createMarketDataSnapshotRequestInstrument(instrument, timeframe, maxBars));
}

// Takes 3 to 4 arguments, counting the factory as self. Instrument and timeframe are required, and
// maxBars falls back to 300 when left out.
BOOST_PYTHON_FUNCTION_OVERLOADS(IK4VRequestFactory_createMarketDataSnapshotRequestInstrument,
                                createMarketDataSnapshotRequestInstrument, 3, 4)

/// Sets the time range of a market-data snapshot request. Both dates are
/// converted before the library is called, so a bad one changes nothing.
void fillMarketDataSnapshotRequestTime(IK4VRequestFactory &factory, K4VRequestHelper *request,
                                       bp::object start = bp::object(), bp::object end = bp::object(),
                                       bool includeWeekends = false,
                                       K4VCandleOpenPriceMode mode = K4VCandleOpenPriceMode::PreviousClose)
{
    // Resolved first, so a None request raises TypeError before either date is converted.
    IK4VRequest *target = requestArgument(request);
    double from = pythonDateTimeToOle(start, true);
    double to = pythonDateTimeToOle(end, true);
    // Reached only after both conversions have returned; the request is passed without a new
    // reference.
    factory.fillMarketDataSnapshotRequestTime(target, from, to, includeWeekends, mode);
}

// Takes 2 to 6 arguments. Factory and request are required; start and end default to None objects,
// includeWeekends to false and mode to PreviousClose.
BOOST_PYTHON_FUNCTION_OVERLOADS(IK4VRequestFactory_fillMarketDataSnapshotRequestTime,
                                fillMarketDataSnapshotRequestTime, 2, 6)

boost::shared_ptr<K4VRequestHelper> createConfirmationMailRequest(IK4VRequestFactory &factory,
                                                                  IK4VMessageRow *message)
{
    // Like every create_* wrapper here, the factory's new request goes through makeRequest, so a
    // null one reaches Python as None.
    return makeRequest(factory.createConfirmationMailRequest(message));
}

boost::shared_ptr<K4VRequestHelper> createRefreshTableRequest(IK4VRequestFactory &factory, K4VTable table)
{
    return makeRequest(factory.createRefreshTableRequest(table));
}

boost::shared_ptr<K4VRequestHelper> createRefreshTableRequestByAccount(IK4VRequestFactory &factory,
                                                                       K4VTable table, const char *account)
{
    return makeRequest(factory.createRefreshTableRequestByAccount(table, account));
}

boost::shared_ptr<K4VRequestHelper> createOrderRequest(IK4VRequestFactory &factory, IK4VValueMap *map)
{
    return makeRequest(factory.createOrderRequest(map));
}

boost::shared_ptr<IK4VValueMap> createValueMap(IK4VRequestFactory &factory)
{
    // The new map's reference is owned by the returned pointer; null becomes None.
    return adopt(factory.createValueMap());
}

bp::object factory_getLastError(IK4VRequestFactory &factory)
{
    return optionalText(factory.getLastError());
}

} // namespace

void initK4VRequest()
{
    // These let functions that return these shared_ptr types hand Python objects of the classes
    // registered below, which are declared without a shared_ptr holder.
    bp::register_ptr_to_python<boost::shared_ptr<K4VRequestHelper>>();
    bp::register_ptr_to_python<boost::shared_ptr<IK4VValueMap>>();

    // With no_init, Python cannot construct a K4VRequest; only the factory methods create them.
    // size, __len__ and children_count all give the same count.
    bp::class_<K4VRequestHelper, boost::noncopyable>("K4VRequest", "A request to the server.", bp::no_init)
        .add_property("request_id", &request_getRequestID, "Gets the unique request identifier.")
        .add_property("size", &request_getChildrenCount, "Gets the number of child requests.")
        .def("__len__", &request_getChildrenCount, "Reserved for future use.")
        .add_property("children_count", &request_getChildrenCount, "Gets the number of child requests.")
        .def("get_child_request", &request_getChildRequest, "Gets one child request.")
        .def("__getitem__", &request_getItem);

    // Also no_init: value maps come from create_value_map, clone or get_child, and the setters and
    // clear are bound straight to the library interface.
    bp::class_<IK4VValueMap, boost::noncopyable>("K4VValueMap", "A value map containing order parameters.",
                                                 bp::no_init)
        .def("set_string", &vm_setString, "Sets a string value.")
        .def("set_double", &IK4VValueMap::setDouble, "Sets a double value.")
        .def("set_int", &IK4VValueMap::setInt, "Sets an integer value.")
        .def("set_boolean", &IK4VValueMap::setBoolean, "Sets a boolean value.")
        .def("clone", &vm_clone, "Makes a copy of the value map.")
        .def("clear", &IK4VValueMap::clear, "Clears the value map.")
        .add_property("children_count", &IK4VValueMap::getChildrenCount, "Gets the number of child value maps.")
        .def("__len__", &IK4VValueMap::getChildrenCount, "Reserved for future use.")
        .def("get_child", &getChild, "Gets a child value map.")
        .def("append_child", &IK4VValueMap::appendChild,
             "Adds the value map to the list of child value maps.");

    // timeframe_collection uses manage_new_object because getTimeFrameCollection returns a raw new
    // helper.
    bp::class_<IK4VRequestFactory, boost::noncopyable>("K4VRequestFactory", "A request factory.", bp::no_init)
        .add_property("timeframe_collection",
                      bp::make_function(&getTimeFrameCollection, bp::return_value_policy<bp::manage_new_object>()),
                      "Gets the collection of timeframes which can be used for the market data snapshot request.")
        .def("create_market_data_snapshot_request_instrument", &createMarketDataSnapshotRequestInstrument,
             IK4VRequestFactory_createMarketDataSnapshotRequestInstrument("Reserved for future use."))
        .def("fill_market_data_snapshot_request_time", &fillMarketDataSnapshotRequestTime,
             IK4VRequestFactory_fillMarketDataSnapshotRequestTime("Reserved for future use."))
        .def("create_confirmation_mail_request", &createConfirmationMailRequest, "Reserved for future use.")
        .def("create_refresh_table_request", &createRefreshTableRequest,
             "Creates a request to get the latest snapshot of the specified table.")
        .def("create_refresh_table_request_by_account", &createRefreshTableRequestByAccount,
             "Creates a request for a table containing data about one account.")
        .def("create_order_request", &createOrderRequest, "Generates a request for creation of an order.")
        .def("create_value_map", &createValueMap, "Creates a value map.")
        .add_property("last_error", &factory_getLastError,
                      "Gets information about the error (for example, when incorrect request parameters are "
                      "specified).");
}

} // namespace python
} // namespace tavrix2
