/*
 * Builds one session's request side on a CoreServer, which reads the session's book, connection
 * and dispatcher through a weak pointer. That server is handed to the request factory and to both
 * providers. A sent request is posted to the dispatcher, where evaluateRequest decides the outcome
 * and trading::answer carries it out. Both providers are created once and held by one reference
 * until destruction.
 */
#include "SessionRequests.h"

#include <string>

#include <vantrel/IK4VResponseListener.h>
#include <vantrel/IK4VTimeframe.h>

#include "../providers/CommissionsProvider.h"
#include "Request.h"
#include "RequestFactory.h"
#include "RequestProcessor.h"
#include "RequestsServer.h"
#include "Response.h"
#include "../providers/RolloverProvider.h"
#include "../session/Session.h"
#include "../time/Timeframes.h"
#include "../trading/SessionTrading.h"

namespace standin {

namespace {

using namespace requests;

/// The server as one session sees it: the logged-in user's book, the session's
/// connection and dispatcher.
class CoreServer : public RequestsServer
{
public:
    // Holds the session weakly, so it never keeps the session alive. Every call locks it, and once
    // the session is gone it answers as if empty or disconnected.
    explicit CoreServer(const std::weak_ptr<SessionCore> &core) : mCore(core) {}

    bool post(std::function<void()> task) override
    {
        std::shared_ptr<SessionCore> core = mCore.lock();
        // False both when the session is gone and when its dispatcher refuses the task.
        return core && core->dispatcher().post(std::move(task));
    }

    bool isConnected() override
    {
        std::shared_ptr<SessionCore> core = mCore.lock();
        return core && core->status() == SessionCore::Status::Connected;
    }

    IK4VTimeframeCollection *timeframes() override { return createTimeframeCollection(); }

    std::string timeframeId(IK4VTimeframe *timeframe) override
    {
        // The id is checked by looking it up in a fresh collection, not by comparing pointers, so
        // any timeframe carrying a known id is accepted. Both the collection and the found
        // timeframe are released, and only the id is returned.
        if (!timeframe || !timeframe->getId())
            return "";
        std::string id = timeframe->getId();
        IK4VTimeframeCollection *all = createTimeframeCollection();
        if (!all)
            return "";
        IK4VTimeframe *known = all->get(id.c_str());
        all->release();
        if (!known)
            return "";
        known->release();
        return id;
    }

    std::vector<OfferData> offers() override
    {
        std::vector<OfferData> result;
        std::shared_ptr<Book> book = currentBook();
        if (!book)
            return result;
        // Copies each offer while holding the book's mutex. tradable is never set here and keeps
        // its default of true.
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Offer &offer : book->offers)
        {
            OfferData data;
            data.offerID = offer.offerId;
            data.instrument = offer.instrument;
            // The currency its prices are in, as the trading terms give it.
            data.contractCurrency = offer.quoteCurrency;
            data.digits = offer.digits;
            data.pointSize = offer.pointSize;
            data.bid = offer.bid;
            data.ask = offer.ask;
            result.push_back(data);
        }
        return result;
    }

    std::vector<AccountData> accounts() override
    {
        std::vector<AccountData> result;
        std::shared_ptr<Book> book = currentBook();
        if (!book)
            return result;
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Account &account : book->accounts)
        {
            AccountData data;
            data.accountID = account.accountId;
            data.accountName = account.accountName;
            data.currency = account.currency;
            // A lot of zero or less becomes 1000; the amount limits are copied as they are.
            data.baseUnitSize = account.baseUnitSize > 0 ? account.baseUnitSize : 1000;
            data.minAmount = account.minAmount;
            data.maxAmount = account.maxAmount;
            result.push_back(data);
        }
        return result;
    }

    /// The rules of each account of the book (the ones the book charges).
    std::vector<CommissionRule> commissionRules() override
    {
        std::vector<CommissionRule> result;
        // Each account of the book borrows, under its own id, the rules of the catalog account in
        // its currency.
        for (const AccountData &account : accounts())
            for (const CommissionRule &rule : commissionRulesOf(account.accountID, account.currency))
                result.push_back(rule);
        return result;
    }

    /// The trading settings' lot and limits of the instrument for the account.
    AmountLimits amountLimits(const OfferData &offer, const AccountData &account) override
    {
        std::shared_ptr<Book> book = currentBook();
        // With no session book, or no terms for this instrument and account, the account's own lot
        // and limits are used.
        if (!book)
            return RequestsServer::amountLimits(offer, account);
        const trading::InstrumentTerms terms = trading::instrumentTerms(*book, offer.instrument, account.accountID);
        if (!terms.found)
            return RequestsServer::amountLimits(offer, account);
        return AmountLimits{terms.lot, terms.minAmount, terms.maxAmount, terms.lotOf, offer.instrument};
    }

    bool hasOrder(const std::string &orderID) override
    {
        std::shared_ptr<Book> book = currentBook();
        if (!book)
            return false;
        std::lock_guard<std::mutex> lock(book->mutex);
        for (const Order &order : book->orders)
            if (order.orderId == orderID)
                return true;
        return false;
    }

    /// The book's own check of the trade an order names (trading::tradeRefusal).
    std::string tradeError(const std::string &tradeID, const std::string &offerID, const std::string &accountID,
                           int amount) override
    {
        std::shared_ptr<Book> book = currentBook();
        if (!book)
            return RequestsServer::tradeError(tradeID, offerID, accountID, amount);
        return trading::tradeRefusal(*book, tradeID, offerID, accountID, amount);
    }

private:
    std::shared_ptr<Book> currentBook()
    {
        std::shared_ptr<SessionCore> core = mCore.lock();
        // Null once the session is gone.
        return core ? core->book() : nullptr;
    }

    std::weak_ptr<SessionCore> mCore;
};

} // namespace

// mServer is declared before the providers, so it is built before the initializers that pass it to
// them. Reordering the members would hand the providers an empty pointer.
SessionRequests::SessionRequests(const std::weak_ptr<SessionCore> &core)
    : mCore(core), mServer(std::make_shared<CoreServer>(core)), mCommissions(new CommissionsProvider(mServer)),
      mRollover(new RolloverProvider(mServer))
{
}

SessionRequests::~SessionRequests()
{
    // Drops the references taken in the constructor; a provider still referenced elsewhere stays
    // alive.
    mCommissions->release();
    mRollover->release();
}

IK4VRequestFactory *SessionRequests::createFactory()
{
    return new RequestFactory(mServer);
}

IK4VCommissionsProvider *SessionRequests::commissionsProvider()
{
    // The caller gets a reference of its own, so its release leaves this object's reference
    // intact.
    mCommissions->addRef();
    return mCommissions;
}

IK4VRolloverProvider *SessionRequests::rolloverProvider()
{
    mRollover->addRef();
    return mRollover;
}

void SessionRequests::send(IK4VRequest *request)
{
    Request *ours = Request::from(request);
    if (!ours)
        return;
    // The task captures the request, a copy of the server pointer and only a weak session pointer.
    // The request and the server can therefore outlive this object, while a request whose session
    // is gone by the time the task runs gets no answer.
    std::shared_ptr<Request> held = retain(ours);
    std::weak_ptr<SessionCore> weak = mCore;
    std::shared_ptr<RequestsServer> server = mServer;
    mServer->post([weak, server, held]() {
        std::shared_ptr<SessionCore> core = weak.lock();
        if (!core)
            return;
        // Runs on the dispatcher thread, so requests are evaluated and answered in the order they
        // were posted.
        RequestOutcome outcome = evaluateRequest(*server, *held);
        // The trading part carries the request out and answers with the
        // response's content, then tells the sessions of the book what changed.
        trading::answer(*core, *held, outcome);
    });
}

void SessionRequests::connected()
{
    // Connection and commission events are forwarded only to the commissions provider.
    mCommissions->load();
}

void SessionRequests::disconnected()
{
    mCommissions->disable();
}

void SessionRequests::commissionsChanged()
{
    mCommissions->commissionsChanged();
}

} // namespace standin
