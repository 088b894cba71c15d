/*
 * Turns a server response into the Python reader for its type. createReader rejects a null
 * response or factory, reads the response type and uses it as an index into kReaderCreators. Apart
 * from the null entry and margin requirements, each entry builds the reader in one of three ways:
 * asObject wraps a public creator's shared pointer, libraryReader hands the library reader itself
 * to Python with a deleter, and helperReader wraps it in a helper of this module. Margin
 * requirements yield the factory's direct result instead of a reader. initK4VResponse registers
 * the reader classes before the two classes they are reached through.
 */
#include "K4V/K4VResponse.h"

#include <boost/python.hpp>

#include <vantrel/IK4VLastOrderUpdateResponseReader.h>
#include <vantrel/IK4VMarketDataResponseReader.h>
#include <vantrel/IK4VOrderResponseReader.h>
#include <vantrel/K4V2Enums.h>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/K4VLevel2MarketDataUpdatesReader.h"
#include "K4V/Readers/K4VMarketDataSnapshotResponseReader.h"
#include "K4V/Readers/K4VResponseReaders.h"
#include "K4V/Readers/K4VSystemPropertiesReader.h"

#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"
#include "registration.h"

namespace tavrix2 {
namespace python {

namespace {

/// A creator's shared pointer as the Python object of its class.
template <class T, boost::shared_ptr<T> (*Create)(IK4VResponseReaderFactory *, IK4VResponse *)>
boost::python::object asObject(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    // Lets the public creators, which return differently typed shared pointers, fill slots of the
    // one ReaderCreator type.
    return boost::python::object(Create(factory, response));
}

boost::python::object processMarginRequirements(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    // No reader is made: whatever processMarginRequirementsResponse returns is converted to Python
    // as is.
    return boost::python::object(factory->processMarginRequirementsResponse(response));
}

/// The creators of the readers that Python holds themselves: the factory's
/// reference becomes Python's.
template <class R, R *(IK4VResponseReaderFactory::*Create)(IK4VResponse *)>
boost::python::object libraryReader(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    // The factory's reference is not released here; it travels with the pointer and
    // DefaultCustomDeleter<R>.
    return boost::python::object(makePythonPointer((factory->*Create)(response), &DefaultCustomDeleter<R>));
}

/// The creators of the readers that Python holds through a helper H of this module:
/// H takes its own reference to the library reader R; empty (None) when the factory
/// gives none.
template <class H, class R, R *(IK4VResponseReaderFactory::*Create)(IK4VResponse *)>
boost::shared_ptr<H> helperReader(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    // The guard releases the factory's reference on every exit, even when new H throws, which is
    // why H must take a reference of its own.
    AutoRelease<R> reader((factory->*Create)(response));
    if (!reader)
        return boost::shared_ptr<H>();
    // H is built while the guard still holds the reader, so the pointer it receives stays live
    // during construction.
    return makePythonPointer<H>(new H(reader.get()), &DefaultCustomDeleter<H>);
}

boost::python::object snapshotReader(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    return boost::python::object(
        helperReader<K4VMarketDataSnapshotResponseReaderHelper, IK4VMarketDataSnapshotResponseReader,
                     &IK4VResponseReaderFactory::createMarketDataSnapshotReader>(factory, response));
}

boost::python::object systemPropertiesReader(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    return boost::python::object(
        helperReader<K4VSystemPropertiesReaderHelper, IK4VSystemPropertiesReader,
                     &IK4VResponseReaderFactory::createSystemPropertiesReader>(factory, response));
}

boost::python::object level2Reader(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    return boost::python::object(
        helperReader<K4VLevel2MarketDataUpdatesReader, IK4VLevel2MarketDataUpdatesReader,
                     &IK4VResponseReaderFactory::createLevel2MarketDataReader>(factory, response));
}

// Every table entry shares this signature, so createReader can call any of them the same way.
typedef boost::python::object (*ReaderCreator)(IK4VResponseReaderFactory *, IK4VResponse *);

/// What create_reader does for each response type, by its value; null: None.
const ReaderCreator kReaderCreators[] = {
    /* 0  TABLES_UPDATES */ &asObject<K4VTablesUpdatesReaderHelper, &createTablesUpdatesReader>,
    /* 1  MARKET_DATA_SNAPSHOT */ &snapshotReader,
    /* 2  GET_ACCOUNTS */ &asObject<K4VGenericTableResponseReader, &createAccountsTableReader>,
    /* 3  GET_OFFERS */ &asObject<K4VGenericTableResponseReader, &createOffersTableReader>,
    /* 4  GET_ORDERS */ &asObject<K4VGenericTableResponseReader, &createOrdersTableReader>,
    /* 5  GET_TRADES */ &asObject<K4VGenericTableResponseReader, &createTradesTableReader>,
    /* 6  GET_CLOSED_TRADES */ &asObject<K4VGenericTableResponseReader, &createClosedTradesTableReader>,
    /* 7  GET_MESSAGES */ &asObject<K4VGenericTableResponseReader, &createMessagesTableReader>,
    /* 8  CREATE_ORDER_RESPONSE */
    &libraryReader<IK4VOrderResponseReader, &IK4VResponseReaderFactory::createOrderResponseReader>,
    /* 9  GET_SYSTEM_PROPERTIES */ &systemPropertiesReader,
    /* 10 COMMAND_RESPONSE: no reader */ nullptr,
    /* 11 MARGIN_REQUIREMENTS_RESPONSE */ &processMarginRequirements,
    /* 12 GET_LAST_ORDER_UPDATE */
    &libraryReader<IK4VLastOrderUpdateResponseReader,
                   &IK4VResponseReaderFactory::createLastOrderUpdateResponseReader>,
    /* 13 MARKET_DATA */
    &libraryReader<IK4VMarketDataResponseReader, &IK4VResponseReaderFactory::createMarketDataReader>,
    /* 14 LEVEL2_MARKET_DATA */ &level2Reader,
};
// The table is indexed by response type, so this count, the 14u bound in createReader and the type
// values must change together when a type is added.
static_assert(sizeof kReaderCreators / sizeof kReaderCreators[0] == 15, "one entry per response type");

/// The creators of the six table kinds: R is the kind's reader interface.
template <class R, R *(IK4VResponseReaderFactory::*Create)(IK4VResponse *)>
boost::shared_ptr<K4VGenericTableResponseReader> createTableReader(IK4VResponseReaderFactory *factory,
                                                                   IK4VResponse *response)
{
    // All six table kinds share K4VGenericTableResponseReader as their helper and differ only in
    // the interface and factory operation.
    return helperReader<K4VGenericTableResponseReader, R, Create>(factory, response);
}

} // namespace

boost::python::object createReader(IK4VResponseReaderFactory *factory, IK4VResponse *response)
{
    // Checked first so getType is never called through a null response.
    if (!response || !factory)
        return boost::python::object();
    // As unsigned, a negative type becomes a large value (-1 becomes UINT_MAX), so the single
    // bound check below also rejects it.
    const unsigned int type = static_cast<unsigned int>(response->getType());
    // Index 14 is the last of the 15 entries; type 15 or higher returns None.
    if (type > 14u)
        return boost::python::object();
    const ReaderCreator creator = kReaderCreators[type];
    // Only COMMAND_RESPONSE, entry 10, is null; it returns None.
    if (!creator)
        return boost::python::object();
    // The creator's result goes out unchanged; an empty pointer from helperReader reaches Python
    // as None.
    return creator(factory, response);
}

boost::shared_ptr<K4VTablesUpdatesReaderHelper> createTablesUpdatesReader(IK4VResponseReaderFactory *factory,
                                                                          IK4VResponse *response)
{
    // Unlike the table kinds, tables updates have their own helper type.
    return helperReader<K4VTablesUpdatesReaderHelper, IK4VTablesUpdatesReader,
                        &IK4VResponseReaderFactory::createTablesUpdatesReader>(factory, response);
}

boost::shared_ptr<K4VGenericTableResponseReader> createOffersTableReader(IK4VResponseReaderFactory *factory,
                                                                         IK4VResponse *response)
{
    // Each table creator below fixes one reader interface and factory operation; a null reader
    // gives an empty pointer.
    return createTableReader<IK4VOffersTableResponseReader, &IK4VResponseReaderFactory::createOffersTableReader>(
        factory, response);
}

boost::shared_ptr<K4VGenericTableResponseReader> createAccountsTableReader(IK4VResponseReaderFactory *factory,
                                                                           IK4VResponse *response)
{
    return createTableReader<IK4VAccountsTableResponseReader, &IK4VResponseReaderFactory::createAccountsTableReader>(
        factory, response);
}

boost::shared_ptr<K4VGenericTableResponseReader> createOrdersTableReader(IK4VResponseReaderFactory *factory,
                                                                         IK4VResponse *response)
{
    return createTableReader<IK4VOrdersTableResponseReader, &IK4VResponseReaderFactory::createOrdersTableReader>(
        factory, response);
}

boost::shared_ptr<K4VGenericTableResponseReader> createTradesTableReader(IK4VResponseReaderFactory *factory,
                                                                         IK4VResponse *response)
{
    return createTableReader<IK4VTradesTableResponseReader, &IK4VResponseReaderFactory::createTradesTableReader>(
        factory, response);
}

boost::shared_ptr<K4VGenericTableResponseReader> createClosedTradesTableReader(IK4VResponseReaderFactory *factory,
                                                                               IK4VResponse *response)
{
    return createTableReader<IK4VClosedTradesTableResponseReader,
                             &IK4VResponseReaderFactory::createClosedTradesTableReader>(factory, response);
}

boost::shared_ptr<K4VGenericTableResponseReader> createMessagesTableReader(IK4VResponseReaderFactory *factory,
                                                                           IK4VResponse *response)
{
    return createTableReader<IK4VMessagesTableResponseReader, &IK4VResponseReaderFactory::createMessagesTableReader>(
        factory, response);
}

void initK4VResponse()
{
    using namespace boost::python;

    // Lets functions returning shared_ptr<IK4VResponse> produce K4VResponse objects, since the
    // class below is registered without a shared_ptr holder.
    register_ptr_to_python<boost::shared_ptr<IK4VResponse>>();

    // The readers' own registrations, in their order.
    initK4VMarketDataSnapshotResponseReader();
    initK4VTablesUpdatesReader();
    initK4VLastOrderUpdateResponseReader();
    initK4VOrderResponseReader();
    initK4VMarketDataResponseReader();
    initK4VLevel2MarketDataUpdatesReader();
    initK4VSystemPropertiesReader();

    // With no_init, responses cannot be made from Python. request_id goes through text_getter
    // instead of binding the raw const char* getter.
    class_<IK4VResponse, boost::noncopyable>("K4VResponse",
                                             "The class contains a response received from the trading server.",
                                             no_init)
        .add_property("type", &IK4VResponse::getType, "Gets the response type.")
        .add_property("request_id", &text_getter<&IK4VResponse::getRequestId>::get, "Gets the identifier of the corresponding request.");

    // create_reader is bound with the factory as self; a None response arrives as null and gives
    // None.
    class_<IK4VResponseReaderFactory, boost::noncopyable>(
        "K4VResponseReaderFactory", "The class creates readers to process the content of the trading server responses.",
        no_init)
        .def("create_reader", &createReader,
             "Creates a reader to process a response that is provided by the trading server automatically.");
}

} // namespace python
} // namespace tavrix2
