/*
 * Exposes a batch of table updates from the trading server to Python, either by index or as an
 * iterable of update items. The helper forwards each query to the library reader held by the
 * container base. The Python wrappers check the index against the batch size first, then wrap any
 * returned row in a shared_ptr with a custom deleter. Iteration uses the free getter, which reads
 * each update's table and type, fetches the row of that table, and packs all three into a
 * K4VTablesUpdatesReaderItem that keeps its own reference on the row.
 */
#include "K4V/Readers/K4VTablesUpdatesReader.h"

#include <Python.h>
#include <boost/python.hpp>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VTradeRow.h>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"
#include "strings.h"

K4VTablesUpdatesReaderItem::K4VTablesUpdatesReaderItem(IK4VRow *row, K4VTableUpdateType type, K4VTable table)
    : mRow(row), mType(type), mTable(table)
{
    // The getter's AutoRelease drops its own reference when it leaves scope. This reference is
    // what keeps the row alive inside the item afterwards.
    mRow->addRef();
}

IK4VRow *K4VTablesUpdatesReaderItem::getRow()
{
    // Every call gives the caller a fresh reference. Reading item.row twice therefore adds two
    // references, one owned by each resulting Python object.
    mRow->addRef();
    return mRow.get();
}

namespace tavrix2 {
namespace python {

namespace {

/// The per-index getters check the index against the batch before the library
/// is asked.
void checkIndex(K4VTablesUpdatesReaderHelper &reader, int index)
{
    // With 2 updates in the batch, indexes 0 and 1 pass; -1 and 2 raise IndexError.
    if (index < 0 || index >= reader.size())
        raiseIndexOutOfBounds();
}

boost::python::object K4VTablesUpdatesReaderItem_getRow(K4VTablesUpdatesReaderItem *item)
{
    // A null item maps to None.
    if (!item)
        return boost::python::object();
    // makeTypedRowObject takes over the reference returned by getRow.
    return makeTypedRowObject(item->getRow());
}

boost::python::object tablesUpdatesReader_getServerTime(K4VTablesUpdatesReaderHelper &reader)
{
    // The server time is an OLE date double, converted to a Python datetime.
    return oleToPythonDateTime(reader.getServerTime());
}

K4VTableUpdateType tablesUpdatesReader_getUpdateType(K4VTablesUpdatesReaderHelper &reader, int index)
{
    // Each wrapper checks the index before the library is asked for the value.
    checkIndex(reader, index);
    return reader.getUpdateType(index);
}

K4VTable tablesUpdatesReader_getUpdateTable(K4VTablesUpdatesReaderHelper &reader, int index)
{
    checkIndex(reader, index);
    return reader.getUpdateTable(index);
}

/// The row getters: the plain row class of their table, whatever the row is.
template <class R, R *(K4VTablesUpdatesReaderHelper::*Get)(int)>
boost::shared_ptr<R> rowGetter(K4VTablesUpdatesReaderHelper &reader, int index)
{
    // After the check, the row returned by the library is wrapped in a shared_ptr whose deleter is
    // DefaultCustomDeleter, so dropping the Python object gives the row back.
    checkIndex(reader, index);
    return makePythonPointer<R>((reader.*Get)(index), &DefaultCustomDeleter<R>);
}

boost::shared_ptr<IK4VOfferRow> tablesupdatesreader_getOfferRow(K4VTablesUpdatesReaderHelper &reader, int index)
{
    // Each of these wrappers only fixes the row type and helper member for rowGetter, so that
    // Boost.Python sees a plain function.
    return rowGetter<IK4VOfferRow, &K4VTablesUpdatesReaderHelper::getOfferRow>(reader, index);
}
boost::shared_ptr<IK4VAccountRow> tablesupdatesreader_getAccountRow(K4VTablesUpdatesReaderHelper &reader, int index)
{
    return rowGetter<IK4VAccountRow, &K4VTablesUpdatesReaderHelper::getAccountRow>(reader, index);
}
boost::shared_ptr<IK4VOrderRow> tablesupdatesreader_getOrderRow(K4VTablesUpdatesReaderHelper &reader, int index)
{
    return rowGetter<IK4VOrderRow, &K4VTablesUpdatesReaderHelper::getOrderRow>(reader, index);
}
boost::shared_ptr<IK4VTradeRow> tablesupdatesreader_getTradeRow(K4VTablesUpdatesReaderHelper &reader, int index)
{
    return rowGetter<IK4VTradeRow, &K4VTablesUpdatesReaderHelper::getTradeRow>(reader, index);
}
boost::shared_ptr<IK4VClosedTradeRow> tablesupdatesreader_getClosedTradeRow(K4VTablesUpdatesReaderHelper &reader,
                                                                             int index)
{
    return rowGetter<IK4VClosedTradeRow, &K4VTablesUpdatesReaderHelper::getClosedTradeRow>(reader, index);
}
boost::shared_ptr<IK4VMessageRow> tablesupdatesreader_getMessageRow(K4VTablesUpdatesReaderHelper &reader, int index)
{
    return rowGetter<IK4VMessageRow, &K4VTablesUpdatesReaderHelper::getMessageRow>(reader, index);
}

/// The row of update `index` of `table`, one reference for the caller, or null.
IK4VRow *updateRow(IK4VTablesUpdatesReader *reader, K4VTable table, int index)
{
    // The update's own table picks the getter. For example, an update in the Orders table at index
    // 1 becomes getOrderRow(1). Any table not listed gives null.
    switch (table)
    {
    case K4VTable::Offers: return reader->getOfferRow(index);
    case K4VTable::Accounts: return reader->getAccountRow(index);
    case K4VTable::Orders: return reader->getOrderRow(index);
    case K4VTable::Trades: return reader->getTradeRow(index);
    case K4VTable::ClosedTrades: return reader->getClosedTradeRow(index);
    case K4VTable::Messages: return reader->getMessageRow(index);
    default: return nullptr;
    }
}

} // namespace

Element K4VTablesUpdatesReaderContainerGetter(IK4VTablesUpdatesReader *reader, unsigned long index)
{
    // A null reader, or an index at or past the end, gives no element at all. With a size of 3,
    // index 3 returns std::nullopt.
    if (!reader)
        return std::nullopt;
    if (index >= K4VTablesUpdatesReaderContainerSize(reader))
        return std::nullopt;
    const int i = static_cast<int>(index);
    const K4VTable table = reader->getUpdateTable(i);
    // AutoRelease owns the reference that updateRow hands back and drops it when the getter
    // returns.
    AutoRelease<IK4VRow> row(updateRow(reader, table, i));
    if (!row)
        return boost::python::object();
    const K4VTableUpdateType type = reader->getUpdateType(i);
    // The item's constructor takes its own reference on the row before AutoRelease lets go of it.
    boost::shared_ptr<K4VTablesUpdatesReaderItem> item(new K4VTablesUpdatesReaderItem(row.get(), type, table));
    return boost::python::object(item);
}

unsigned long K4VTablesUpdatesReaderContainerSize(IK4VTablesUpdatesReader *reader)
{
    // A negative count is clamped to 0. The getter above checks the reader for null before calling
    // this.
    const int count = reader->size();
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

K4VTablesUpdatesReaderHelper::K4VTablesUpdatesReaderHelper(IK4VTablesUpdatesReader *reader)
    : K4VTablesUpdatesReaderContainer(reader)
{
}

// These forwarders pass the index straight to the library. Only the Python wrappers above
// range-check it.
double K4VTablesUpdatesReaderHelper::getServerTime() { return mCollection->getServerTime(); }
int K4VTablesUpdatesReaderHelper::size() { return mCollection->size(); }
K4VTableUpdateType K4VTablesUpdatesReaderHelper::getUpdateType(int index) { return mCollection->getUpdateType(index); }
K4VTable K4VTablesUpdatesReaderHelper::getUpdateTable(int index) { return mCollection->getUpdateTable(index); }
IK4VOfferRow *K4VTablesUpdatesReaderHelper::getOfferRow(int index) { return mCollection->getOfferRow(index); }
IK4VAccountRow *K4VTablesUpdatesReaderHelper::getAccountRow(int index) { return mCollection->getAccountRow(index); }
IK4VOrderRow *K4VTablesUpdatesReaderHelper::getOrderRow(int index) { return mCollection->getOrderRow(index); }
IK4VTradeRow *K4VTablesUpdatesReaderHelper::getTradeRow(int index) { return mCollection->getTradeRow(index); }
IK4VClosedTradeRow *K4VTablesUpdatesReaderHelper::getClosedTradeRow(int index)
{
    return mCollection->getClosedTradeRow(index);
}
IK4VMessageRow *K4VTablesUpdatesReaderHelper::getMessageRow(int index) { return mCollection->getMessageRow(index); }

void initK4VTablesUpdatesReader()
{
    using namespace boost::python;
    typedef K4VTablesUpdatesReaderContainer Base;
    typedef K4VTablesUpdatesReaderHelper Helper;

    // Registers shared_ptr conversions so that items, the container and the helper can all be
    // returned to Python as their wrapped classes.
    register_ptr_to_python<boost::shared_ptr<K4VTablesUpdatesReaderItem>>();
    register_ptr_to_python<boost::shared_ptr<Base>>();
    register_ptr_to_python<boost::shared_ptr<Helper>>();

    class_<K4VTablesUpdatesReaderItem, boost::noncopyable>("K4VTablesUpdatesReaderItem", "One table update.", no_init)
        .add_property("row", &K4VTablesUpdatesReaderItem_getRow, "Gets the row that has been updated.")
        .add_property("type", &K4VTablesUpdatesReaderItem::getType, "Gets the type of the update.")
        .add_property("table", &K4VTablesUpdatesReaderItem::getTable,
                      "Gets the identifier of the table that has been updated.");

    // The container is exposed under a private name so the helper class can declare it as its
    // base.
    class_<Base, boost::noncopyable>("_K4VTablesUpdatesReader", no_init);

    class_<Helper, bases<Base>, boost::noncopyable>("K4VTablesUpdatesReader",
                                                    "The class reads a stream of table updates coming from the trading server.",
                                                    no_init)
        .add_property("server_time", &tablesUpdatesReader_getServerTime,
                      "Gets a calendar instance representing the date/time of a table update.")
        .def("get_update_type", &tablesUpdatesReader_getUpdateType, "Gets the type of a table update.")
        .def("get_update_table", &tablesUpdatesReader_getUpdateTable,
             "Gets the identifier of the table that has been updated.")
        .def("get_offer_row", &tablesupdatesreader_getOfferRow,
             "Gets an instance of the class that provides access to the offer information.")
        .def("get_account_row", &tablesupdatesreader_getAccountRow,
             "Gets an instance of the class that provides access to the account information.")
        .def("get_order_row", &tablesupdatesreader_getOrderRow,
             "Gets an instance of the class that provides access to the order information.")
        .def("get_trade_row", &tablesupdatesreader_getTradeRow,
             "Gets an instance of the class that provides access to the open position information.")
        .def("get_closed_trade_row", &tablesupdatesreader_getClosedTradeRow,
             "Gets an instance of the class that provides access to the closed position information.")
        .def("get_message_row", &tablesupdatesreader_getMessageRow,
             "Gets an instance of the class that provides access to the message information.")
        .add_property("size", static_cast<int (Helper::*)()>(&Helper::size), "Gets the number of rows in the reader.")
        .def("__len__", static_cast<int (Helper::*)()>(&Helper::size), "Reserved for future use.")
        .def("get", &Base::get, "Gets one table update by its index.")
        .def("__iter__", &Base::iter);
}

} // namespace python
} // namespace tavrix2
