#include "SessionTrading.h"

#include <vantrel/IK4VResponseListener.h>
#include <vantrel/K4V2Constants.h>

#include "../Request.h"
#include "../RequestProcessor.h"
#include "../Server.h"
#include "../Session.h"
#include "Responses.h"

namespace standin {
namespace trading {

namespace {

/// A response with the one reference the server holds, released at the end.
typedef std::shared_ptr<TradingResponse> ResponsePtr;
ResponsePtr adopt(TradingResponse *response)
{
    return ResponsePtr(response, [](TradingResponse *r) { r->release(); });
}

ResponsePtr updatesResponse(const std::string &requestId, const Changes &changes, double serverTime)
{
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
    return command == CreateOrder || command == CreateOCO || command == CreateOTO || command == CreateOTOCO ||
           command == DeleteOrder || command == EditOrder;
}

} // namespace

void answer(SessionCore &core, requests::Request &request, const requests::RequestOutcome &outcome)
{
    if (!outcome.completed)
        return failed(core, request.id(), outcome.error);
    std::shared_ptr<Book> book = core.book();
    if (!book)
        return failed(core, request.id(), "The session is not connected");

    Changes changes;
    ResponsePtr response;
    switch (request.kind())
    {
    case requests::Request::Kind::RefreshTable:
        if (request.table == K4VTable::Summary)
        {
            // The summary comes as table updates: a row inserted per instrument.
            Changes rows;
            for (RowPtr &row : tableRows(*book, K4VTable::Summary, true))
                rows.push_back(Change{K4VTableUpdateType::Insert, K4VTable::Summary, row});
            response = updatesResponse(request.id(), rows, bookClock(*book));
        }
        else
        {
            response = adopt(new TradingResponse(outcome.responseType, request.id()));
            response->table = request.table;
            response->account = request.account;
            response->rows = tableRows(*book, request.table, false, request.account);
        }
        break;
    case requests::Request::Kind::Order:
        if (isOrderCommand(request.command))
        {
            OrderResult result = executeOrder(*book, request);
            if (!result.error.empty())
            {
                failed(core, request.id(), result.error);
                publish(book, result.changes);
                return;
            }
            response = adopt(new TradingResponse(outcome.responseType, request.id()));
            response->orderId = result.orderId;
            changes = std::move(result.changes);
        }
        else
            response = adopt(new TradingResponse(outcome.responseType, request.id()));
        break;
    case requests::Request::Kind::MarketDataSnapshot:
        response = adopt(new TradingResponse(outcome.responseType, request.id()));
        response->instrument = request.instrument;
        break;
    case requests::Request::Kind::ConfirmationMail:
        response = adopt(new TradingResponse(outcome.responseType, request.id()));
        break;
    }
    completed(core, response);
    publish(book, changes);
}

void publish(const std::shared_ptr<Book> &book, const Changes &changes)
{
    if (!book || changes.empty())
        return;
    const double serverTime = bookClock(*book);
    for (const std::shared_ptr<SessionCore> &core : Server::instance().sessions())
    {
        if (core->book() != book)
            continue;
        std::shared_ptr<SessionCore> target = core;
        core->dispatcher().post([target, changes, serverTime]() {
            ResponsePtr response = updatesResponse("", changes, serverTime);
            target->responseListeners.dispatch([&](IK4VResponseListener *l) { l->onTablesUpdates(response.get()); });
        });
    }
}

} // namespace trading
} // namespace standin
