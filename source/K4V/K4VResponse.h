#pragma once

// Responses (K4VResponse) and the response-reader factory
// (K4VResponseReaderFactory) with its create_reader.

#include <boost/python/object.hpp>
#include <boost/shared_ptr.hpp>
#include <vantrel/IK4VResponse.h>
#include <vantrel/IK4VResponseReaderFactory.h>

#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "K4V/Readers/K4VTablesUpdatesReader.h"

namespace tavrix2 {
namespace python {

/// create_reader: the reader of the response's type (see the table in
/// K4VResponse.cpp), a bool for MARGIN_REQUIREMENTS_RESPONSE, None for a missing
/// response or factory, COMMAND_RESPONSE, a type without a reader and a null
/// reader from the library.
boost::python::object createReader(IK4VResponseReaderFactory *factory, IK4VResponse *response);

// The creators: each calls its factory operation once and owns the reference
// that comes back; an empty pointer (None) for a null reader.
boost::shared_ptr<K4VTablesUpdatesReaderHelper> createTablesUpdatesReader(IK4VResponseReaderFactory *factory,
                                                                          IK4VResponse *response);
boost::shared_ptr<K4VGenericTableResponseReader> createOffersTableReader(IK4VResponseReaderFactory *factory,
                                                                         IK4VResponse *response);
boost::shared_ptr<K4VGenericTableResponseReader> createAccountsTableReader(IK4VResponseReaderFactory *factory,
                                                                           IK4VResponse *response);
boost::shared_ptr<K4VGenericTableResponseReader> createOrdersTableReader(IK4VResponseReaderFactory *factory,
                                                                         IK4VResponse *response);
boost::shared_ptr<K4VGenericTableResponseReader> createTradesTableReader(IK4VResponseReaderFactory *factory,
                                                                         IK4VResponse *response);
boost::shared_ptr<K4VGenericTableResponseReader> createClosedTradesTableReader(IK4VResponseReaderFactory *factory,
                                                                               IK4VResponse *response);
boost::shared_ptr<K4VGenericTableResponseReader> createMessagesTableReader(IK4VResponseReaderFactory *factory,
                                                                           IK4VResponse *response);

} // namespace python
} // namespace tavrix2
