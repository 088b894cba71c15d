/*
 * Turns a checked request into the session's response, and spreads changes of a book to every
 * session that shares it. answer fails a refused request or one without a book through
 * onRequestFailed. Otherwise it builds a TradingResponse by request kind (table rows, order
 * result, last order update, snapshot bars or a bare confirmation) and reports it through
 * onRequestCompleted. publish runs a change under the book's telling mutex and posts the resulting
 * batch to the dispatcher of each session on that book, where it also updates that session's live
 * tables. refreshedRows publishes catchUp before reading, so reads follow the server clock.
 */
#include "SessionTrading.h"

#include <vantrel/IK4VResponseListener.h>
#include <vantrel/K4V2Constants.h>

#include "../requests/Request.h"
#include "../requests/RequestProcessor.h"
#include "../server/Server.h"
#include "../session/Session.h"
#include "Responses.h"

#include <vantrel/IK4VOrderRow.h>

#include "../answers/Answers.h"
#include "../market/MarketData.h"
#include "../server/Support.h"
#include "../time/Clock.h"

namespace standin {
namespace trading {

namespace {

/// A response with the one reference the server holds, released at the end.
typedef std::shared_ptr<TradingResponse> ResponsePtr;
// The deleter calls release() rather than delete once the last copy of the pointer goes.
ResponsePtr adopt(TradingResponse *response)
{
    return ResponsePtr(response, [](TradingResponse *r) { r->release(); });
}

ResponsePtr updatesResponse(const std::string &requestId, const Changes &changes, double serverTime)
{
    // Pushed batches pass an empty requestId (see post); the summary refresh passes its own
    // request's id.
    ResponsePtr response = adopt(new TradingResponse(K4VResponseType::TablesUpdates, requestId));
    response->changes = changes;
    response->serverTime = serverTime;
    return response;
}

void failed(SessionCore &core, const std::string &requestId, const std::string &error)
{
    core.responseListeners.dispatch(
        [&](IK4VResponseListener *l) { l->onRequestFailed(requestId.c_str(), error.c_str()); });
}

void completed(SessionCore &core, const ResponsePtr &response)
{
    core.responseListeners.dispatch(
        [&](IK4VResponseListener *l) { l->onRequestCompleted(response->getRequestId(), response.get()); });
}

bool isOrderCommand(const std::string &command)
{
    using namespace K4V2::Commands;
    // Only these commands go through executeOrder and change the book. Any other command of an
    // order request gets a bare response, carrying the order's row only for GetLastOrderUpdate.
    return command == CreateOrder || command == CreateOCO || command == CreateOTO || command == CreateOTOCO ||
           command == DeleteOrder || command == EditOrder || command == JoinToNewContingencyGroup ||
           command == JoinToExistingContingencyGroup || command == RemoveFromContingencyGroup;
}

std::string requestOrderId(requests::Request &request)
{
    auto it = request.params.find(K4VRequestParamsEnum::OrderID);
    // An absent OrderID gives an empty id, which is then looked up like any other.
    return it == request.params.end() ? std::string() : it->second.text;
}

/// The order's current row, as an update of it.
std::shared_ptr<const Answer> lastOrderUpdate(const std::shared_ptr<Book> &book, const std::string &orderId)
{
    IK4VOrderRow *found = nullptr;
    // Read through refreshedRows, so the book is caught up to the server clock first; these are
    // response rows, not live ones.
    std::vector<RowPtr> rows = refreshedRows(book, K4VTable::Orders, false);
    for (const RowPtr &row : rows)
    {
        auto *order = dynamic_cast<IK4VOrderRow *>(row.get());
        if (order && order->getOrderID() && orderId == order->getOrderID())
            found = order;
    }
    auto answer = std::make_shared<Answer>();
    answer->lastOrderUpdate = std::make_shared<LastOrderUpdateAnswer>(
        found ? K4VTableUpdateType::Update : K4VTableUpdateType::Delete, found);
    return answer;
}

/// The bars of a snapshot request from the server's prices; `to` open means now.
std::shared_ptr<const Answer> snapshotAnswer(SessionCore &core, requests::Request &request)
{
    auto answer = std::make_shared<Answer>();
    const marketdata::Instrument *instrument = marketdata::findInstrument(request.instrument);
    marketdata::Timeframe timeframe;
    // An unknown instrument or timeframe yields an empty snapshot rather than a failed request.
    if (!instrument || !marketdata::parseTimeframe(request.timeframeId, timeframe))
    {
        answer->snapshot = std::make_shared<SnapshotAnswer>();
        return answer;
    }
    const requests::Request::TimeRange range = request.timeRange();
    answer->snapshot = std::make_shared<SnapshotAnswer>(serverSnapshot(
        core.settings(), *instrument, timeframe, range.from, range.to, request.maxBars > 0 ? request.maxBars : 300));
    return answer;
}

} // namespace

void answer(SessionCore &core, requests::Request &request, const requests::RequestOutcome &outcome)
{
    // A refused request fails with the server's own error text before the book is read.
    if (!outcome.completed)
        return failed(core, request.id(), outcome.error);
    std::shared_ptr<Book> book = core.book();
    if (!book)
        return failed(core, request.id(), "The session is not connected");

    ResponsePtr response;
    switch (request.kind())
    {
    case requests::Request::Kind::RefreshTable:
        if (request.table == K4VTable::Summary)
        {
            // The summary comes as table updates: a row inserted per instrument.
            Changes rows;
            for (RowPtr &row : refreshedRows(book, K4VTable::Summary, true))
                rows.push_back(Change{K4VTableUpdateType::Insert, K4VTable::Summary, row});
            // Stamped with the current server time, and typed TablesUpdates whatever
            // outcome.responseType says.
            response = updatesResponse(request.id(), rows, clock::nowOle());
        }
        else
        {
            response = adopt(new TradingResponse(outcome.responseType, request.id()));
            response->table = request.table;
            response->account = request.account;
            // An empty request.account returns the rows of every account.
            response->rows = refreshedRows(book, request.table, false, request.account);
        }
        break;
    case requests::Request::Kind::Order:
        if (isOrderCommand(request.command))
        {
            // Told before the order completes: its batch is queued on this
            // dispatcher now, and runs once this answer is done.
            OrderResult result;
            // executeOrder runs under the book's telling lock, so its changes are queued to every
            // session before any other publisher's. result is filled through the reference for use
            // below.
            publish(book, [&]() {
                result = executeOrder(*book, request);
                return result.changes;
            });
            // Any changes the failed attempt made were already posted by publish.
            if (!result.error.empty())
                return failed(core, request.id(), result.error);
            response = adopt(new TradingResponse(outcome.responseType, request.id()));
            response->orderId = result.orderId;
            auto answer = std::make_shared<Answer>();
            auto order = std::make_shared<OrderAnswer>();
            order->orderId = result.orderId;
            answer->order = order;
            response->answer = answer;
        }
        else
        {
            response = adopt(new TradingResponse(outcome.responseType, request.id()));
            if (outcome.responseType == K4VResponseType::GetLastOrderUpdate)
                response->answer = lastOrderUpdate(book, requestOrderId(request));
        }
        break;
    case requests::Request::Kind::MarketDataSnapshot:
        response = adopt(new TradingResponse(outcome.responseType, request.id()));
        response->instrument = request.instrument;
        response->answer = snapshotAnswer(core, request);
        break;
    case requests::Request::Kind::ConfirmationMail:
        response = adopt(new TradingResponse(outcome.responseType, request.id()));
        break;
    }
    completed(core, response);
}

namespace {

void post(const std::shared_ptr<Book> &book, const Changes &changes)
{
    // An empty batch posts nothing, so no session receives an empty TABLES_UPDATES.
    if (changes.empty())
        return;
    const double serverTime = clock::nowOle();
    for (const std::shared_ptr<SessionCore> &core : Server::instance().sessions())
    {
        // Sessions are matched by the book pointer itself, so only those sharing this book hear of
        // the change.
        if (core->book() != book)
            continue;
        std::shared_ptr<SessionCore> target = core;
        // The lambda holds its own copies of the session pointer and the batch, so both stay valid
        // until the dispatcher runs it.
        core->dispatcher().post([target, changes, serverTime]() {
            ResponsePtr response = updatesResponse("", changes, serverTime);
            target->responseListeners.dispatch([&](IK4VResponseListener *l) { l->onTablesUpdates(response.get()); });
            // The same batch keeps the session's live tables current.
            target->tables().apply(changes);
        });
    }
}

} // namespace

Changes publish(const std::shared_ptr<Book> &book, const std::function<Changes()> &change)
{
    if (!book)
        return Changes();
    // Holding telling across both the change and the posting makes the order of batches on each
    // dispatcher the order in which the book applied them.
    std::lock_guard<std::mutex> order(book->telling);
    Changes changes = change();
    post(book, changes);
    return changes;
}

std::vector<RowPtr> refreshedRows(const std::shared_ptr<Book> &book, K4VTable table, bool live,
                                  const std::string &account)
{
    if (!book)
        return {};
    // tableRows takes book.mutex on its own after this returns, so it reads the book as catchUp
    // left it, plus any later change.
    publish(book, [&]() { return catchUp(*book); });
    return tableRows(*book, table, live, account);
}

} // namespace trading
} // namespace standin
