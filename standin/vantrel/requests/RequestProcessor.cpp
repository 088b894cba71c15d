#include "RequestProcessor.h"

#include <vantrel/K4V2Constants.h>

#include "RequestFactory.h"

namespace standin {
namespace requests {

namespace {

using P = K4VRequestParamsEnum;

std::string textParam(const Request &request, P param)
{
    auto it = request.params.find(param);
    return it == request.params.end() ? std::string() : it->second.text;
}

RequestOutcome failed(const std::string &error)
{
    RequestOutcome outcome;
    outcome.error = error;
    return outcome;
}

RequestOutcome completed(K4VResponseType type)
{
    RequestOutcome outcome;
    outcome.completed = true;
    outcome.responseType = type;
    return outcome;
}

/// The order of a CreateOrder request (or of a contingent command's order).
std::string checkNewOrder(RequestsServer &server, const Request &request)
{
    std::string accountID = textParam(request, P::AccountID);
    AccountData account;
    if (!server.findAccount(accountID, account))
        return "Account '" + accountID + "' is not found";
    std::string offerID = textParam(request, P::OfferID);
    OfferData offer;
    if (!server.findOffer(offerID, offer))
        return "Offer '" + offerID + "' is not found";
    if (!offer.tradable)
        return "Offer '" + offerID + "' (" + offer.instrument + ") is not tradable";
    const int amount = request.params.at(P::Amount).integer;
    // An order naming a trade is of that trade first: another offer's trade
    // is refused as such, whatever that offer's limits say of its amount. An
    // order that opens a trade names none: its TRADE_ID, if it has one, is not read.
    std::string refused;
    if (namesTrade(request.orderType))
        refused = server.tradeError(textParam(request, P::TradeID), offerID, accountID, amount);
    if (!refused.empty())
        return refused;
    // The limits the trading settings give for the instrument and account.
    return amountError(amount, accountID, server.amountLimits(offer, account));
}

/// Every order of a request and of its children, depth first.
std::string checkOrders(RequestsServer &server, Request &request)
{
    if (request.command == K4V2::Commands::CreateOrder)
        return checkNewOrder(server, request);
    std::string error;
    for (Request *child : request.children())
    {
        if (error.empty())
            error = checkOrders(server, *child);
        child->release();
    }
    return error;
}

} // namespace

RequestOutcome evaluateRequest(RequestsServer &server, Request &request)
{
    using namespace K4V2::Commands;
    if (!server.isConnected())
        return failed("The session is not connected");

    switch (request.kind())
    {
    case Request::Kind::RefreshTable:
    {
        AccountData account;
        if (!request.account.empty() && !server.findAccount(request.account, account))
            return failed("Account '" + request.account + "' is not found");
        switch (request.table)
        {
        case K4VTable::Offers: return completed(K4VResponseType::GetOffers);
        case K4VTable::Accounts: return completed(K4VResponseType::GetAccounts);
        case K4VTable::Orders: return completed(K4VResponseType::GetOrders);
        case K4VTable::Trades: return completed(K4VResponseType::GetTrades);
        case K4VTable::ClosedTrades: return completed(K4VResponseType::GetClosedTrades);
        case K4VTable::Messages: return completed(K4VResponseType::GetMessages);
        // The summary is computed from the trades: the server refreshes it with
        // table updates.
        case K4VTable::Summary: return completed(K4VResponseType::TablesUpdates);
        default: return failed("Unknown table");
        }
    }
    case Request::Kind::MarketDataSnapshot:
    {
        OfferData offer;
        if (!server.findOfferByInstrument(request.instrument, offer))
            return failed("Instrument '" + request.instrument + "' is not found");
        Request::TimeRange range = request.timeRange();
        if (range.from != 0.0 && range.to != 0.0 && range.from > range.to)
            return failed("The time range is empty: its start is after its end");
        return completed(K4VResponseType::MarketDataSnapshot);
    }
    case Request::Kind::ConfirmationMail:
        return completed(K4VResponseType::CommandResponse);
    case Request::Kind::Order:
        break;
    }

    const std::string &command = request.command;
    if (command == CreateOrder || command == CreateOCO || command == CreateOTO ||
        command == CreateOTOCO)
    {
        std::string error = checkOrders(server, request);
        if (!error.empty())
            return failed(error);
        return completed(K4VResponseType::CreateOrderResponse);
    }
    if (command == SetSubscriptionStatus)
    {
        OfferData offer;
        std::string offerID = textParam(request, P::OfferID);
        if (!server.findOffer(offerID, offer))
            return failed("Offer '" + offerID + "' is not found");
        return completed(K4VResponseType::CommandResponse);
    }
    if (command == UpdateMarginRequirements)
        return completed(K4VResponseType::MarginRequirementsResponse);
    if (command == ChangePassword || command == SendMail || command == UpdateCommissions ||
        command == UpdateRollover)
        return completed(K4VResponseType::CommandResponse);

    // The remaining commands name existing orders, on the request or its children.
    std::string missing;
    std::string orderID = textParam(request, P::OrderID);
    if (!orderID.empty() && !server.hasOrder(orderID))
        missing = orderID;
    for (Request *child : request.children())
    {
        std::string childOrder = textParam(*child, P::OrderID);
        if (missing.empty() && !server.hasOrder(childOrder))
            missing = childOrder;
        child->release();
    }
    if (!missing.empty())
        return failed("Order '" + missing + "' is not found");
    if (command == GetLastOrderUpdate)
        return completed(K4VResponseType::GetLastOrderUpdate);
    return completed(K4VResponseType::CommandResponse);
}

} // namespace requests
} // namespace standin
