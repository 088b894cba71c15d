/*
 * Implements the price-history library over an in-process session core.
 * PriceHistoryCommunicatorFactory::createCommunicator checks the session and builds a
 * Communicator, which becomes ready, or fails its initialisation, on the core's history dispatcher
 * thread. createRequest makes requests, sendRequest moves them from Idle to Pending, and downloads
 * run on that thread. Each download ends in one listener call: completed with a Response wrapping
 * a server snapshot, failed with an error, or cancelled. Errors go through ErrorDescription, which
 * can nest a quotes-library error, and tests steer outcomes through named faults and through the
 * mutex-guarded scripts.
 */
#include "halvorn/Communicator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <vantrel/IK4VSession.h>

#include "dorlinth/Error.h"
#include "dorlinth/Quotes.h"
#include "halvorn/Error.h"
#include "vantrel/answers/Answers.h"
#include "vantrel/market/MarketData.h"
#include "vantrel/server/RefCounted.h"
#include "vantrel/server/Server.h"
#include "vantrel/server/Support.h"
#include "vantrel/session/ListenerList.h"
#include "vantrel/session/Session.h"
#include "vantrel/time/Timeframes.h"

namespace halvorn {
namespace standin {

namespace {

using ::standin::ListenerList;
using ::standin::RefCounted;
using ::standin::SessionCore;
using ::standin::SnapshotAnswer;
namespace calllog = ::standin::calllog;
namespace faults = ::standin::faults;
namespace marketdata = ::standin::marketdata;

// --- errors and scripted outcomes -------------------------------------------

/// An error of the price-history library, described completely.
struct ErrorDescription
{
    // The defaults describe an OtherError with an empty message and no nested error.
    int code = static_cast<int>(IError::Code::OtherError);
    bool hasMessage = true;
    std::string message;
    int dorlinthCode = -1; ///< negative: no nested error
    int subCode = 0;
    std::string dorlinthMessage;

    // Builds new objects on each call, so one description can become an error for several
    // notifications.
    IError *create() const
    {
        dorlinth::IError *nested = nullptr;
        if (dorlinthCode >= 0)
            nested = dorlinth::standin::createError(static_cast<dorlinth::IError::Code>(dorlinthCode), subCode,
                                                    dorlinthMessage.c_str());
        return createError(static_cast<IError::Code>(code), hasMessage ? message.c_str() : nullptr, nested);
    }
};

// Leaves dorlinthCode at -1, so the error carries no nested quotes error.
ErrorDescription plainError(IError::Code code, const std::string &message)
{
    ErrorDescription description;
    description.code = static_cast<int>(code);
    description.message = message;
    return description;
}

/// A failure of the quotes library behind the price history.
ErrorDescription quotesError(dorlinth::IError::Code code, int subCode, const std::string &message)
{
    ErrorDescription description;
    description.code = static_cast<int>(IError::Code::DorlinthError);
    description.message = message;
    description.dorlinthCode = static_cast<int>(code);
    description.subCode = subCode;
    // The same text serves both levels: for QuotesNotFound it is the message of the outer
    // DorlinthError and of the nested error, which carries the given subcode.
    description.dorlinthMessage = message;
    return description;
}

ErrorDescription scriptedError(int code, const char *message, int dorlinthCode, int subCode)
{
    ErrorDescription description;
    description.code = code;
    // A null message survives as hasMessage false, so create passes null rather than an empty
    // text.
    description.hasMessage = message != nullptr;
    description.message = message ? message : "";
    description.dorlinthCode = dorlinthCode;
    description.subCode = subCode;
    description.dorlinthMessage = description.message;
    return description;
}

void setError(IError **slot, const ErrorDescription &description)
{
    // With a null slot, no error object is made at all.
    if (slot)
        *slot = description.create();
}

/// For a fault whose value is an error code: sets the slot, unless negative.
void setFaultError(IError **slot, double value, const char *message)
{
    if (value >= 0)
        setError(slot, plainError(static_cast<IError::Code>(static_cast<int>(value)), message));
}

struct Script
{
    ScriptedOutcome outcome;
    ErrorDescription error;
};

// Shared by every communicator in the process; downloads are taken first in, first out, one per
// download that reaches the scripts.
struct Scripts
{
    std::mutex mutex;
    std::deque<Script> downloads;
    bool initFails = false;
    ErrorDescription initError;
};

Scripts &scripts()
{
    static Scripts *all = new Scripts(); // used by session threads up to the process's end
    return *all;
}

bool takeDownloadScript(Script &script)
{
    Scripts &s = scripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.downloads.empty())
        return false;
    script = s.downloads.front();
    s.downloads.pop_front();
    return true;
}

bool takeInitFailure(ErrorDescription &error)
{
    Scripts &s = scripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initFails)
        return false;
    // Cleared when taken, so only the next communicator to start fails.
    s.initFails = false;
    error = s.initError;
    return true;
}

// --- requests, responses, timeframes -------------------------------------------

class Communicator;

class Request : public RefCounted<IPriceHistoryCommunicatorRequest>
{
public:
    // The state is moved only by change, whose compare-and-swap lets exactly one of sendRequest,
    // cancelRequest and download win a given transition.
    enum class State
    {
        Idle,      ///< not sent, or its download has ended
        Pending,   ///< sent, its download not started
        Cancelled, ///< cancelled while pending
    };

    Request(const Communicator *owner, std::string instrument, IK4VTimeframe *timeframe,
            marketdata::Timeframe parsed, double from, double to, int count)
        : RefCounted("history_request"), mOwner(owner), mInstrument(std::move(instrument)), mTimeframe(timeframe),
          mParsed(parsed), mFrom(from), mTo(to), mCount(count)
    {
        // The timeframe is held for the request's life and released in the destructor.
        mTimeframe->addRef();
    }
    ~Request() override { mTimeframe->release(); }

    const char *getInstrument() override { return mInstrument.c_str(); }
    double getFromDate() override { return mFrom; }
    double getToDate() override { return mTo; }
    int getQuotesCount() override { return mCount; }
    IK4VTimeframe *getTimeframe() override
    {
        // Each caller gets its own reference.
        mTimeframe->addRef();
        return mTimeframe;
    }

    const Communicator *owner() const { return mOwner; }
    const std::string &instrument() const { return mInstrument; }
    const marketdata::Timeframe &timeframe() const { return mParsed; }
    // A timeframe with no id gives an empty text.
    std::string timeframeId() const { return mTimeframe->getId() ? mTimeframe->getId() : ""; }

    /// Moves from `from` to `to`; false when the state was not `from`.
    bool change(State from, State to) { return mState.compare_exchange_strong(from, to); }

    /// The session's history term when the request was last sent.
    unsigned long long term() const { return mTerm.load(); }
    void setTerm(unsigned long long term) { mTerm.store(term); }

private:
    const Communicator *const mOwner; // identity only
    const std::string mInstrument;
    IK4VTimeframe *const mTimeframe;
    const marketdata::Timeframe mParsed;
    const double mFrom;
    const double mTo;
    const int mCount;
    std::atomic<State> mState{State::Idle};
    std::atomic<unsigned long long> mTerm{0};
};

class Response : public RefCounted<IPriceHistoryCommunicatorResponse>
{
public:
    explicit Response(std::shared_ptr<const SnapshotAnswer> snapshot)
        : RefCounted("history_response"), mSnapshot(std::move(snapshot))
    {
    }
    const std::shared_ptr<const SnapshotAnswer> &snapshot() const { return mSnapshot; }

private:
    const std::shared_ptr<const SnapshotAnswer> mSnapshot;
};

class TimeframeFactory : public RefCounted<ITimeframeFactory>
{
public:
    TimeframeFactory() : RefCounted("timeframe_factory") {}

    IK4VTimeframe *create(const char *id, IError **error) override
    {
        calllog::record("ITimeframeFactory::create", {calllog::str(id)});
        double value = 0.0;
        if (faults::hit("ITimeframeFactory::create", &value))
        {
            setFaultError(error, value, "The timeframe could not be created");
            return nullptr;
        }
        // An id that createTimeframe does not support comes back null, and the slot gets
        // BadArguments naming it, e.g. "Timeframe 'x9' is not supported".
        IK4VTimeframe *timeframe = ::standin::createTimeframe(id);
        if (!timeframe)
            setError(error, plainError(IError::Code::BadArguments,
                                       "Timeframe '" + ::standin::text(id) + "' is not supported"));
        return timeframe;
    }

    IK4VTimeframe *createByUnit(K4VTimeframeUnit unit, int size, IError **error) override
    {
        calllog::record("ITimeframeFactory::createByUnit",
                        {calllog::num(static_cast<int>(unit)), calllog::num(size)});
        double value = 0.0;
        if (faults::hit("ITimeframeFactory::createByUnit", &value))
        {
            setFaultError(error, value, "The timeframe could not be created");
            return nullptr;
        }
        const std::string id = ::standin::timeframeId(unit, size);
        // An empty id means the unit and size pair has no timeframe; the error names both as
        // numbers.
        if (id.empty())
        {
            setError(error, plainError(IError::Code::BadArguments,
                                       "No timeframe of " + std::to_string(size) + " units of unit " +
                                           std::to_string(static_cast<int>(unit)) + " is supported"));
            return nullptr;
        }
        return ::standin::createTimeframe(id.c_str());
    }
};

// --- the communicator -------------------------------------------------------------

class Communicator : public RefCounted<IPriceHistoryCommunicator>
{
public:
    Communicator(IK4VSession *session, std::shared_ptr<SessionCore> core)
        : RefCounted("history_communicator"), mSession(session), mCore(std::move(core))
    {
        mSession->addRef();
        std::weak_ptr<SessionCore> weak = mCore;
        // The quotes object posts its tasks through this callback, which holds the core only
        // weakly so that the quotes object does not keep the session alive. It returns false once
        // the core is gone. Otherwise it stamps the work with the current history term; when the
        // work runs, it asks the core for a refusal for that term, or passes "The session has
        // ended" if the core has vanished meanwhile.
        mQuotes = dorlinth::standin::createQuotes([weak](dorlinth::standin::Work work) {
            std::shared_ptr<SessionCore> core = weak.lock();
            if (!core)
                return false;
            const unsigned long long term = core->historyTerm();
            return core->historyDispatcher().post([weak, term, work]() {
                std::shared_ptr<SessionCore> core = weak.lock();
                const std::string refusal = core ? core->historyRefusal(term) : "The session has ended";
                // `refusal` lives until work returns, so the pointer stays valid during the call;
                // an empty refusal becomes null.
                work(refusal.empty() ? nullptr : refusal.c_str());
            });
        });
        // One factory serves the communicator's whole life; getTimeframeFactory hands out
        // references to it.
        mFactory = new TimeframeFactory();
    }

    ~Communicator() override
    {
        mFactory->release();
        mQuotes->release();
        mListeners.clear();
        mStatusListeners.clear();
        mSession->release(); // may end the session, whose thread may be this one
    }

    /// Becomes ready, or fails its initialisation, on the library thread.
    void start()
    {
        ErrorDescription failure;
        // The scripted failure is taken now, on the creating thread, so it belongs to this
        // communicator even if another one starts before the posted step runs.
        const bool fails = takeInitFailure(failure);
        post([fails, failure](Communicator &self) {
            // On failure mReady stays false, so sendRequest keeps refusing with NotReady.
            if (fails)
            {
                IError *error = failure.create();
                self.mStatusListeners.dispatch(
                    [&](IPriceHistoryCommunicatorStatusListener *l) { l->onCommunicatorInitFailed(error); });
                error->release();
                return;
            }
            // Set before the listeners hear of it, so isReady is already true inside
            // onCommunicatorStatusChanged.
            self.mReady.store(true);
            self.mStatusListeners.dispatch(
                [](IPriceHistoryCommunicatorStatusListener *l) { l->onCommunicatorStatusChanged(true); });
        });
    }

    void addListener(IPriceHistoryCommunicatorListener *listener) override
    {
        calllog::record("IPriceHistoryCommunicator::addListener", {calllog::ptr(listener, "listener")});
        // This only subscribes the listener; it is called later from the history thread by
        // completed, failed or cancelled.
        mListeners.subscribe(listener);
    }

    void removeListener(IPriceHistoryCommunicatorListener *listener) override
    {
        calllog::record("IPriceHistoryCommunicator::removeListener", {calllog::ptr(listener, "listener")});
        mListeners.unsubscribe(listener);
    }

    void addStatusListener(IPriceHistoryCommunicatorStatusListener *listener) override
    {
        calllog::record("IPriceHistoryCommunicator::addStatusListener", {calllog::ptr(listener, "listener")});
        mStatusListeners.subscribe(listener);
    }

    void removeStatusListener(IPriceHistoryCommunicatorStatusListener *listener) override
    {
        calllog::record("IPriceHistoryCommunicator::removeStatusListener", {calllog::ptr(listener, "listener")});
        mStatusListeners.unsubscribe(listener);
    }

    ITimeframeFactory *getTimeframeFactory() override
    {
        if (faults::hit("IPriceHistoryCommunicator::getTimeframeFactory"))
            return nullptr;
        // Returns the same factory on every call, with a new reference for the caller.
        mFactory->addRef();
        return mFactory;
    }

    IPriceHistoryCommunicatorRequest *createRequest(const char *instrument, IK4VTimeframe *timeframe, double from,
                                                    double to, int quotesCount, IError **error) override
    {
        calllog::record("IPriceHistoryCommunicator::createRequest",
                        {calllog::str(instrument), calllog::ptr(timeframe, "timeframe"), calllog::real(from),
                         calllog::real(to), calllog::num(quotesCount)});
        double value = 0.0;
        if (faults::hit("IPriceHistoryCommunicator::createRequest", &value))
        {
            setFaultError(error, value, "The request could not be created");
            return nullptr;
        }
        // Each refusal sets BadArguments with the given text and returns null.
        auto refuse = [&](const std::string &why) -> IPriceHistoryCommunicatorRequest * {
            setError(error, plainError(IError::Code::BadArguments, why));
            return nullptr;
        };
        if (!instrument || !*instrument)
            return refuse("The request names no instrument");
        if (!timeframe)
            return refuse("The request names no timeframe");
        marketdata::Timeframe parsed;
        const char *id = timeframe->getId();
        if (!id || !marketdata::parseTimeframe(id, parsed))
            return refuse("Timeframe '" + ::standin::text(id) + "' is not supported");
        // A date of 0 leaves that end open and skips the range check; a nonzero date must be one
        // the server knows.
        if ((from != 0.0 && !::standin::oleInRange(from)) || (to != 0.0 && !::standin::oleInRange(to)))
            return refuse("The date range lies outside the dates the server knows");
        // Checked only when both ends are set: from 10.5 with to 10.0 is refused.
        if (from != 0.0 && to != 0.0 && from > to)
            return refuse("The date range is empty: its start is after its end");
        // A count of 0 is accepted; download decides what it means.
        if (quotesCount < 0)
            return refuse("The quotes count is negative");
        return new Request(this, instrument, timeframe, parsed, from, to, quotesCount);
    }

    bool sendRequest(IPriceHistoryCommunicatorRequest *request, IError **error) override
    {
        calllog::record("IPriceHistoryCommunicator::sendRequest", {calllog::ptr(request, "request")});
        double value = 0.0;
        if (faults::hit("IPriceHistoryCommunicator::sendRequest", &value))
        {
            setFaultError(error, value, "The request could not be sent");
            return false;
        }
        auto *own = dynamic_cast<Request *>(request);
        // Ownership is checked before readiness, so a foreign request is refused even by a
        // communicator that is not ready.
        if (!own || own->owner() != this)
        {
            setError(error, plainError(IError::Code::BadArguments, "The request is not one of this communicator"));
            return false;
        }
        if (!mReady.load())
        {
            setError(error, plainError(IError::Code::NotReady, "The communicator is not ready"));
            return false;
        }
        // The session can drop after the communicator became ready, so its status is checked on
        // every send.
        if (mCore->status() != SessionCore::Status::Connected)
        {
            setError(error, plainError(IError::Code::NotReady, "The session is not connected"));
            return false;
        }
        // A request already pending, or cancelled and not yet taken by download, is refused here.
        // A request whose download has ended is Idle again and may be sent anew.
        if (!own->change(Request::State::Idle, Request::State::Pending))
        {
            setError(error, plainError(IError::Code::BadArguments, "The request is being downloaded already"));
            return false;
        }
        // Stamped before posting, so download can tell whether the login changed since the send.
        own->setTerm(mCore->historyTerm());
        std::shared_ptr<Request> held = ::standin::retain(own);
        if (!post([held](Communicator &self) { self.download(*held); }))
        {
            // Rolled back so the request can be sent again once the session allows it.
            own->change(Request::State::Pending, Request::State::Idle);
            setError(error, plainError(IError::Code::NotReady, "The session is gone"));
            return false;
        }
        return true;
    }

    void cancelRequest(IPriceHistoryCommunicatorRequest *request) override
    {
        calllog::record("IPriceHistoryCommunicator::cancelRequest", {calllog::ptr(request, "request")});
        auto *own = dynamic_cast<Request *>(request);
        // Only a pending request of this communicator is cancelled; any other request, including
        // one download has already taken, is left as it is without notice.
        if (own && own->owner() == this)
            own->change(Request::State::Pending, Request::State::Cancelled);
    }

    bool isReady() override { return mReady.load(); }

    IK4VMarketDataSnapshotResponseReader *createResponseReader(IPriceHistoryCommunicatorResponse *response,
                                                               IError **error) override
    {
        double value = 0.0;
        if (faults::hit("IPriceHistoryCommunicator::createResponseReader", &value))
        {
            setFaultError(error, value, "The response could not be read");
            return nullptr;
        }
        // Any Response is accepted, whichever communicator made it; the reader is given its
        // snapshot.
        auto *own = dynamic_cast<Response *>(response);
        if (!own)
        {
            setError(error, plainError(IError::Code::BadArguments, "The response is not one of price history"));
            return nullptr;
        }
        return ::standin::createSnapshotReader(own->snapshot());
    }

    dorlinth::IDorlinth *getDorlinth() override
    {
        if (faults::hit("IPriceHistoryCommunicator::getDorlinth"))
            return nullptr;
        // The communicator keeps its own reference, and the caller gets another.
        mQuotes->addRef();
        return mQuotes;
    }

private:
    /// Runs `step(*this)` on the library thread, holding a reference meanwhile.
    template <class F>
    bool post(F step)
    {
        // The posted step keeps the communicator alive until it has run, even if every other
        // reference is released meanwhile; a false result means the dispatcher took no work.
        std::shared_ptr<Communicator> self = ::standin::retain(this);
        return mCore->historyDispatcher().post([self, step]() { step(*self); });
    }

    /// On the library thread.
    void download(Request &request)
    {
        // Taking the request moves it from Pending to Idle. If that fails, the request was
        // cancelled while queued, so it is reset to Idle and reported as cancelled.
        if (!request.change(Request::State::Pending, Request::State::Idle))
        {
            request.change(Request::State::Cancelled, Request::State::Idle);
            return cancelled(request);
        }
        // A request outlives neither its session nor the login it was sent in.
        const std::string refusal = mCore->historyRefusal(request.term());
        // A refusal fails the request with NotReady, carrying the core's text.
        if (!refusal.empty())
            return failed(request, plainError(IError::Code::NotReady, refusal));
        Script script;
        // A script is consumed only by a download that gets past the cancellation and term checks;
        // an outcome the switch does not handle goes on to a real download.
        if (takeDownloadScript(script))
        {
            switch (script.outcome)
            {
            case ScriptedOutcome::Failed: return failed(request, script.error);
            case ScriptedOutcome::Cancelled: return cancelled(request);
            // NoResponse completes the request with a null response.
            case ScriptedOutcome::NoResponse: return completed(request, nullptr);
            }
        }
        const marketdata::Instrument *instrument = marketdata::findInstrument(request.instrument());
        if (!instrument)
            return failed(request, quotesError(dorlinth::IError::Code::QuotesNotFound, 0,
                                               "Instrument '" + request.instrument() + "' is not found"));
        // A count above kDownloadLimit fails before the server is asked, with the limit as the
        // subcode.
        if (request.getQuotesCount() > kDownloadLimit)
            return failed(request, quotesError(dorlinth::IError::Code::LimitReached, kDownloadLimit,
                                               "A download carries at most " + std::to_string(kDownloadLimit) +
                                                   " quotes"));
        // A count of 0 asks for the whole range, or the latest bars of an open range.
        int count = request.getQuotesCount();
        if (count == 0)
            count = request.getFromDate() != 0.0 ? kDownloadLimit + 1 : kDefaultCount;
        auto snapshot = std::make_shared<SnapshotAnswer>(::standin::serverSnapshot(
            mCore->settings(), *instrument, request.timeframe(), request.getFromDate(), request.getToDate(), count));
        if (snapshot->bars.size() > static_cast<std::size_t>(kDownloadLimit))
            return failed(request, quotesError(dorlinth::IError::Code::LimitReached, kDownloadLimit,
                                               "The range holds more than " + std::to_string(kDownloadLimit) +
                                                   " quotes"));
        // Only bar snapshots are reshaped, and only in PreviousClose mode, which is read from the
        // quotes object at download time.
        if (snapshot->isBar && mQuotes->getCandleOpenPriceMode() == K4VCandleOpenPriceMode::PreviousClose)
            openAtPreviousClose(*instrument, request.timeframe(), *snapshot);
        Response *response = new Response(snapshot);
        completed(request, response);
        // The listeners got the response during completed; this releases the reference taken by
        // new, so a listener that keeps the response must add its own.
        response->release();
    }

    /// Each bar opens at the close of the bar before it (of the period before,
    /// or the last one before a gap); its high and low take the open in.
    void openAtPreviousClose(const marketdata::Instrument &instrument, const marketdata::Timeframe &timeframe,
                             SnapshotAnswer &snapshot)
    {
        if (snapshot.bars.empty())
            return;
        // Asks for the single bar ending one second before the first bar's time, so the first bar
        // can open at the previous period's close.
        const SnapshotAnswer before =
            ::standin::serverSnapshot(mCore->settings(), instrument, timeframe, 0.0,
                                      ::standin::secondsToOle(snapshot.bars.front().time - 1), 1);
        bool has = !before.bars.empty();
        double bidClose = has ? before.bars.back().bidClose : 0.0;
        double askClose = has ? before.bars.back().askClose : 0.0;
        for (marketdata::Bar &bar : snapshot.bars)
        {
            if (has)
            {
                bar.bidOpen = bidClose;
                bar.askOpen = askClose;
                bar.bidHigh = std::max(bar.bidHigh, bar.bidOpen);
                bar.bidLow = std::min(bar.bidLow, bar.bidOpen);
                bar.askHigh = std::max(bar.askHigh, bar.askOpen);
                bar.askLow = std::min(bar.askLow, bar.askOpen);
            }
            // Worked example: with a previous close of 1.09 and bars closing at 1.10 and 1.12, the
            // bars open at 1.09 and 1.10, and a bar whose high was 1.08 is raised to 1.09. Without
            // a previous bar, the first bar keeps its own open.
            has = true;
            bidClose = bar.bidClose;
            askClose = bar.askClose;
        }
    }

    void completed(Request &request, Response *response)
    {
        mListeners.dispatch(
            [&](IPriceHistoryCommunicatorListener *l) { l->onRequestCompleted(&request, response); });
    }

    void failed(Request &request, const ErrorDescription &description)
    {
        // One error object is made for all listeners and released after every one has been called.
        IError *error = description.create();
        mListeners.dispatch([&](IPriceHistoryCommunicatorListener *l) { l->onRequestFailed(&request, error); });
        error->release();
    }

    void cancelled(Request &request)
    {
        mListeners.dispatch([&](IPriceHistoryCommunicatorListener *l) { l->onRequestCancelled(&request); });
    }

    // Holds a reference from construction until the end of the destructor.
    IK4VSession *const mSession;
    const std::shared_ptr<SessionCore> mCore;
    dorlinth::IDorlinth *mQuotes = nullptr;
    TimeframeFactory *mFactory = nullptr;
    // Notified on the history thread by completed, failed and cancelled.
    ListenerList<IPriceHistoryCommunicatorListener> mListeners;
    ListenerList<IPriceHistoryCommunicatorStatusListener> mStatusListeners;
    // Written only by start's step on the history thread; read from any thread.
    std::atomic<bool> mReady{false};
};

} // namespace

void scriptDownload(ScriptedOutcome outcome, int code, const char *message, int dorlinthCode, int subCode)
{
    Scripts &s = scripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Appended at the back, so scripts apply to downloads in the order they were added.
    s.downloads.push_back(Script{outcome, scriptedError(code, message, dorlinthCode, subCode)});
}

void scriptInitFailure(int code, const char *message, int dorlinthCode, int subCode)
{
    Scripts &s = scripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initFails = true;
    // A second call before a communicator starts replaces the first description.
    s.initError = scriptedError(code, message, dorlinthCode, subCode);
}

void clearScripts()
{
    Scripts &s = scripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    // initError is left as it is; with initFails false it is never read.
    s.downloads.clear();
    s.initFails = false;
}

} // namespace standin

IPriceHistoryCommunicator *PriceHistoryCommunicatorFactory::createCommunicator(IK4VSession *session,
                                                                              const char *storage, IError **error)
{
    using namespace standin;
    calllog::record("PriceHistoryCommunicatorFactory::createCommunicator",
                    {calllog::ptr(session, "session"), calllog::str(storage)});
    double value = 0.0;
    // The checks run in order: fault, null session, foreign session, disconnected session; each
    // sets its own error and returns null.
    if (faults::hit("PriceHistoryCommunicatorFactory::createCommunicator", &value))
    {
        setFaultError(error, value, "The communicator could not be created");
        return nullptr;
    }
    if (!session)
    {
        setError(error, plainError(IError::Code::BadArguments, "The session is null"));
        return nullptr;
    }
    std::shared_ptr<SessionCore> core = ::standin::coreOf(session);
    if (!core)
    {
        setError(error, plainError(IError::Code::BadArguments, "The session is not one of this server"));
        return nullptr;
    }
    if (core->status() != SessionCore::Status::Connected)
    {
        setError(error, plainError(IError::Code::NotReady, "The session is not connected"));
        return nullptr;
    }
    auto *communicator = new Communicator(session, core);
    // Started only after construction finishes; readiness or failure arrives later on the history
    // thread, so the returned communicator may not be ready yet.
    communicator->start();
    return communicator;
}

void PriceHistoryCommunicatorFactory::setProxy(const char *host, int port, const char *user, const char *password)
{
    // The server is in-process: the proxy is only recorded (the password is
    // never written down).
    standin::calllog::record("PriceHistoryCommunicatorFactory::setProxy",
                             {standin::calllog::str(host), standin::calllog::num(port),
                              standin::calllog::str(user), standin::calllog::ptr(password, "password")});
}

} // namespace halvorn
