#include "SessionTrading.h"

#include <vantrel/IK4VResponseListener.h>
#include <vantrel/K4V2Constants.h>

#include "../Request.h"
#include "../RequestProcessor.h"
#include "../Server.h"
#include "../Session.h"
#include "../Timeframes.h"
#include "Responses.h"

namespace standin {
namespace trading {

namespace {

class SessionRequests final : public requests::RequestsServer
{
public:
    explicit SessionRequests(std::weak_ptr<SessionCore> core) : mCore(std::move(core)) {}

    void post(std::function<void()> task) override
    {
        if (auto core = mCore.lock())
            core->dispatcher().post(std::move(task));
    }
    bool isConnected() override
    {
        auto core = mCore.lock();
        return core && core->status() == SessionCore::Status::Connected && core->book();
    }
    IK4VTimeframeCollection *timeframes() override { return createTimeframeCollection(); }
    std::string timeframeId(IK4VTimeframe *timeframe) override
    {
        const char *id = timeframe ? timeframe->getId() : nullptr;
        return id ? id : "";
    }

    std::vector<requests::OfferData> offers() override
    {
        std::vector<requests::OfferData> result;
        std::shared_ptr<Book> book = this->book();
        if (!book)
            return result;
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Offer &o : book->offers)
        {
            requests::OfferData d;
            d.offerID = o.offerId;
            d.instrument = o.instrument;
            d.contractCurrency = o.quoteCurrency;
            d.digits = o.digits;
            d.pointSize = o.pointSize;
            d.bid = o.bid;
            d.ask = o.ask;
            d.tradable = o.marketOpen;
            // The catalog's rollover terms, by instrument.
            for (const requests::OfferData &c : requests::catalogOffers())
                if (c.instrument == o.instrument)
                {
                    d.rolloverBuyPerK = c.rolloverBuyPerK;
                    d.rolloverSellPerK = c.rolloverSellPerK;
                }
            result.push_back(d);
        }
        return result;
    }

    std::vector<requests::AccountData> accounts() override
    {
        std::vector<requests::AccountData> result;
        std::shared_ptr<Book> book = this->book();
        if (!book)
            return result;
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Account &a : book->accounts)
            result.push_back(requests::AccountData{a.accountId, a.accountName, a.currency, a.baseUnitSize,
                                                   a.minAmount, a.maxAmount});
        return result;
    }

    /// The catalog's rules of its first and second account apply to the first
    /// and second account of the book.
    std::vector<requests::CommissionRule> commissionRules() override
    {
        std::vector<requests::CommissionRule> result;
        const std::vector<requests::AccountData> mine = accounts();
        const std::vector<requests::AccountData> &catalog = requests::catalogAccounts();
        for (requests::CommissionRule rule : requests::catalogCommissionRules())
            for (size_t i = 0; i < catalog.size() && i < mine.size(); ++i)
                if (rule.accountID == catalog[i].accountID)
                {
                    rule.accountID = mine[i].accountID;
                    result.push_back(rule);
                }
        return result;
    }

    bool hasOrder(const std::string &orderID) override
    {
        std::shared_ptr<Book> book = this->book();
        if (!book)
            return false;
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Order &o : book->orders)
            if (o.orderId == orderID)
                return true;
        return false;
    }

    bool hasTrade(const std::string &tradeID) override
    {
        std::shared_ptr<Book> book = this->book();
        if (!book)
            return false;
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Trade &t : book->trades)
            if (t.tradeId == tradeID)
                return true;
        return false;
    }

private:
    std::shared_ptr<Book> book()
    {
        auto core = mCore.lock();
        return core ? core->book() : nullptr;
    }

    std::weak_ptr<SessionCore> mCore;
};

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

void process(SessionCore &core, requests::Request &request)
{
    std::shared_ptr<requests::RequestsServer> server = requestsServer(core);
    const requests::RequestOutcome outcome = requests::evaluateRequest(*server, request);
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

} // namespace

std::shared_ptr<requests::RequestsServer> requestsServer(SessionCore &core)
{
    return std::make_shared<SessionRequests>(core.shared_from_this());
}

void sendRequest(SessionCore &core, IK4VRequest *request)
{
    requests::Request *own = requests::Request::from(request);
    if (!own)
        return;
    own->addRef();
    std::shared_ptr<requests::Request> held(own, [](requests::Request *r) { r->release(); });
    std::shared_ptr<SessionCore> self = core.shared_from_this();
    core.dispatcher().post([self, held]() { process(*self, *held); });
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
