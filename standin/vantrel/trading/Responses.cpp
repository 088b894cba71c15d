/*
 * Builds the simulated server's responses and the factory that turns a response into a typed
 * reader of its content. The factory accepts a response only when it is a TradingResponse of the
 * expected response type. It then wraps the response in a TableReader for a table refresh or a
 * TablesUpdatesReader for a batch of changes, and hands other reader kinds to free functions in
 * the standin namespace. Both readers defined here hold a reference on the response through
 * ResponseHold, so the rows and changes they index stay alive while the reader does. Each row they
 * hand out carries an added reference for the caller.
 */
#include "Responses.h"

#include "../answers/Answers.h"

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VGenericTableResponseReader.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VTableColumn.h>
#include <vantrel/IK4VTablesUpdatesReader.h>
#include <vantrel/IK4VTradeRow.h>

#include "../rows/Row.h"
#include "../rows/Rows.h"

namespace standin {
namespace trading {

TradingResponse::TradingResponse(K4VResponseType type, const std::string &requestId)
    : RefCounted("trading_response"), mType(type), mRequestId(requestId)
{
}

TradingResponse *TradingResponse::from(IK4VResponse *response)
{
    // dynamic_cast yields null both for a null pointer and for a response of another
    // implementation, so callers only need one null check.
    return dynamic_cast<TradingResponse *>(response);
}

// Only the six refresh types map to a table; any other type, such as TablesUpdates, gives Unknown.
K4VTable tableOfResponse(K4VResponseType type)
{
    switch (type)
    {
    case K4VResponseType::GetOffers: return K4VTable::Offers;
    case K4VResponseType::GetAccounts: return K4VTable::Accounts;
    case K4VResponseType::GetOrders: return K4VTable::Orders;
    case K4VResponseType::GetTrades: return K4VTable::Trades;
    case K4VResponseType::GetClosedTrades: return K4VTable::ClosedTrades;
    case K4VResponseType::GetMessages: return K4VTable::Messages;
    default: return K4VTable::Unknown;
    }
}

// The inverse of tableOfResponse; a table with no refresh type, such as Summary, gives Unknown.
K4VResponseType responseOfTable(K4VTable table)
{
    switch (table)
    {
    case K4VTable::Offers: return K4VResponseType::GetOffers;
    case K4VTable::Accounts: return K4VResponseType::GetAccounts;
    case K4VTable::Orders: return K4VResponseType::GetOrders;
    case K4VTable::Trades: return K4VResponseType::GetTrades;
    case K4VTable::ClosedTrades: return K4VResponseType::GetClosedTrades;
    case K4VTable::Messages: return K4VResponseType::GetMessages;
    default: return K4VResponseType::Unknown;
    }
}

namespace {

/// Holds one reference on a response for the life of a reader.
class ResponseHold
{
public:
    // The reference taken here is dropped in the destructor. Copying is deleted because a copy
    // would release the response a second time.
    explicit ResponseHold(TradingResponse *response) : mResponse(response) { mResponse->addRef(); }
    ~ResponseHold() { mResponse->release(); }
    ResponseHold(const ResponseHold &) = delete;
    ResponseHold &operator=(const ResponseHold &) = delete;
    TradingResponse &operator*() const { return *mResponse; }
    TradingResponse *operator->() const { return mResponse; }

private:
    TradingResponse *const mResponse;
};

/// The reader of a table refresh: I is the table's reader interface, R its row
/// interface.
template <class I, class R>
class TableReader final : public RefCounted<I>
{
public:
    // The reader shares the response's rows rather than copying them.
    explicit TableReader(TradingResponse *response)
        : RefCounted<I>("table_reader"), mResponse(response)
    {
    }

    // The size of the rows vector, narrowed to int.
    int size() override { return static_cast<int>(mResponse->rows.size()); }
    IK4VTableColumnCollection *getColumns() override
    {
        // The columns are built from the table the response carries, not from the reader's
        // template arguments.
        return rows::createColumns(mResponse->table, false);
    }
    const void *getCell(int row, int column) override
    {
        // An index out of range yields a null cell rather than reading past the vector.
        IK4VRow *r = at(row);
        return r ? r->getCell(column) : nullptr;
    }
    bool isCellValid(int row, int column) override
    {
        // at gives null for a bad index. A null core makes the answer false instead of being
        // dereferenced.
        const rows::RowCore *core = rows::RowCore::of(at(row));
        return core && core->cellValid(column);
    }
    K4VTable getType() override { return mResponse->table; }
    // The caller owns the added reference and must release it.
    IK4VRow *getGenericRow(int row) override
    {
        IK4VRow *r = at(row);
        if (r)
            r->addRef();
        return r;
    }
    // The cast fails, giving null without adding a reference, when the stored row does not
    // implement R. This happens when a reader is built with a row interface that does not match
    // the table's rows.
    R *getRow(int row) override
    {
        R *r = dynamic_cast<R *>(at(row));
        if (r)
            r->addRef();
        return r;
    }

private:
    IK4VRow *at(int row)
    {
        // For example, with three rows, the indexes 3 and -1 both give null.
        if (row < 0 || row >= size())
            return nullptr;
        return mResponse->rows[static_cast<size_t>(row)].get();
    }

    ResponseHold mResponse;
};

class TablesUpdatesReader final : public RefCounted<IK4VTablesUpdatesReader>
{
public:
    explicit TablesUpdatesReader(TradingResponse *response)
        : RefCounted("tables_updates_reader"), mResponse(response)
    {
    }

    double getServerTime() override { return mResponse->serverTime; }
    int size() override { return static_cast<int>(mResponse->changes.size()); }
    // An index out of range gives Unknown instead of failing.
    K4VTableUpdateType getUpdateType(int index) override
    {
        const Change *c = at(index);
        return c ? c->type : K4VTableUpdateType::Unknown;
    }
    // An index out of range gives Unknown.
    K4VTable getUpdateTable(int index) override
    {
        const Change *c = at(index);
        return c ? c->table : K4VTable::Unknown;
    }
    IK4VOfferRow *getOfferRow(int index) override { return row<IK4VOfferRow>(index, K4VTable::Offers); }
    IK4VAccountRow *getAccountRow(int index) override { return row<IK4VAccountRow>(index, K4VTable::Accounts); }
    IK4VOrderRow *getOrderRow(int index) override { return row<IK4VOrderRow>(index, K4VTable::Orders); }
    IK4VTradeRow *getTradeRow(int index) override { return row<IK4VTradeRow>(index, K4VTable::Trades); }
    IK4VClosedTradeRow *getClosedTradeRow(int index) override
    {
        return row<IK4VClosedTradeRow>(index, K4VTable::ClosedTrades);
    }
    IK4VMessageRow *getMessageRow(int index) override { return row<IK4VMessageRow>(index, K4VTable::Messages); }

private:
    const Change *at(int index)
    {
        if (index < 0 || index >= size())
            return nullptr;
        return &mResponse->changes[static_cast<size_t>(index)];
    }
    template <class R>
    R *row(int index, K4VTable table)
    {
        const Change *c = at(index);
        // The table is checked before the cast, so getOfferRow on an Accounts change gives null.
        // Only a change of the matching table reaches dynamic_cast.
        if (!c || c->table != table)
            return nullptr;
        // A reference is added only on success; the caller releases it.
        R *r = dynamic_cast<R *>(c->row.get());
        if (r)
            r->addRef();
        return r;
    }

    ResponseHold mResponse;
};

class ResponseReaderFactory final : public RefCounted<IK4VResponseReaderFactory>
{
public:
    ResponseReaderFactory() : RefCounted("response_reader_factory") {}

    IK4VTablesUpdatesReader *createTablesUpdatesReader(IK4VResponse *response) override
    {
        // Only a TablesUpdates response gets this reader; any other type gives null.
        TradingResponse *r = of(response, K4VResponseType::TablesUpdates);
        return r ? new TablesUpdatesReader(r) : nullptr;
    }
    IK4VMarketDataSnapshotResponseReader *createMarketDataSnapshotReader(IK4VResponse *response) override
    {
        return createSnapshotReader(response);
    }
    IK4VMarketDataResponseReader *createMarketDataReader(IK4VResponse *response) override
    {
        return standin::createMarketDataReader(response);
    }
    IK4VLevel2MarketDataUpdatesReader *createLevel2MarketDataReader(IK4VResponse *response) override
    {
        return createLevel2Reader(response);
    }
    IK4VOffersTableResponseReader *createOffersTableReader(IK4VResponse *response) override
    {
        return table<IK4VOffersTableResponseReader, IK4VOfferRow>(response, K4VResponseType::GetOffers);
    }
    IK4VAccountsTableResponseReader *createAccountsTableReader(IK4VResponse *response) override
    {
        return table<IK4VAccountsTableResponseReader, IK4VAccountRow>(response, K4VResponseType::GetAccounts);
    }
    IK4VOrdersTableResponseReader *createOrdersTableReader(IK4VResponse *response) override
    {
        return table<IK4VOrdersTableResponseReader, IK4VOrderRow>(response, K4VResponseType::GetOrders);
    }
    IK4VTradesTableResponseReader *createTradesTableReader(IK4VResponse *response) override
    {
        return table<IK4VTradesTableResponseReader, IK4VTradeRow>(response, K4VResponseType::GetTrades);
    }
    IK4VClosedTradesTableResponseReader *createClosedTradesTableReader(IK4VResponse *response) override
    {
        return table<IK4VClosedTradesTableResponseReader, IK4VClosedTradeRow>(response,
                                                                             K4VResponseType::GetClosedTrades);
    }
    IK4VMessagesTableResponseReader *createMessagesTableReader(IK4VResponse *response) override
    {
        return table<IK4VMessagesTableResponseReader, IK4VMessageRow>(response, K4VResponseType::GetMessages);
    }
    IK4VOrderResponseReader *createOrderResponseReader(IK4VResponse *response) override
    {
        return standin::createOrderResponseReader(response);
    }
    IK4VLastOrderUpdateResponseReader *createLastOrderUpdateResponseReader(IK4VResponse *response) override
    {
        return createLastOrderUpdateReader(response);
    }
    IK4VSystemPropertiesReader *createSystemPropertiesReader(IK4VResponse *response) override
    {
        return standin::createSystemPropertiesReader(response);
    }
    // Nothing is read from the response. The answer only tells whether it is a TradingResponse of
    // the margin-requirements type.
    bool processMarginRequirementsResponse(IK4VResponse *response) override
    {
        return of(response, K4VResponseType::MarginRequirementsResponse) != nullptr;
    }

private:
    /// The stand-in's response of that type behind `response`, or null.
    static TradingResponse *of(IK4VResponse *response, K4VResponseType type)
    {
        // Both the concrete class and the response type must match; either mismatch gives null.
        TradingResponse *r = TradingResponse::from(response);
        return r && r->getType() == type ? r : nullptr;
    }
    template <class I, class R>
    static I *table(IK4VResponse *response, K4VResponseType type)
    {
        TradingResponse *r = of(response, type);
        // The new reader takes its own hold on the response through ResponseHold.
        return r ? new TableReader<I, R>(r) : nullptr;
    }
};

} // namespace

// The header promises the caller one reference on the new factory.
IK4VResponseReaderFactory *createResponseReaderFactory() { return new ResponseReaderFactory(); }

} // namespace trading
} // namespace standin
