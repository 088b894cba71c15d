/*
 * Implements the quotes library object of a price-history communicator. createQuotes returns a
 * Quotes that hands out instrument lists, base-timeframe lists and update tasks, each counted in
 * the ledger through RefCounted. An update task is created first and then given to executeTask,
 * which posts its run through the Post callback. On the library's thread, run reports to the
 * task's callback once, as completed, cancelled or failed; on completion it sets the flag that
 * areInstrumentsUpdated returns. Named faults can make each step fail with a chosen error code.
 */
#include "dorlinth/Quotes.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dorlinth/Error.h"
#include "vantrel/market/MarketData.h"
#include "vantrel/server/RefCounted.h"
#include "vantrel/server/Support.h"

namespace dorlinth {
namespace standin {

namespace {

using ::standin::RefCounted;
namespace faults = ::standin::faults;
namespace calllog = ::standin::calllog;

/// The base timeframes the library keeps for every instrument that has ticks,
/// and for the index CFDs (which are priced without a tick history of their own).
// Never destroyed: an update task's thread may still read them while the process exits.
const std::vector<std::string> &kGeneral = *new std::vector<std::string>{"t1", "m1", "H1", "D1", "W1", "M1"};
const std::vector<std::string> &kIndices = *new std::vector<std::string>{"m1", "H1", "D1"};

// An instrument whose name has no '/' counts as an index: "EUR/USD" gets the six general
// timeframes, and a name without a slash gets the three of kIndices.
bool isIndex(const ::standin::marketdata::Instrument &instrument)
{
    return instrument.name.find('/') == std::string::npos;
}

/// Sets the error slot (when given) for a fault whose value is an error code; a
/// negative value sets nothing.
void faultError(double value, const char *message, IError **error)
{
    // The fault's value is truncated to an int and used as the error code, so 3.0 gives code 3; a
    // null slot is left alone.
    if (error && value >= 0)
        *error = createError(static_cast<IError::Code>(static_cast<int>(value)), 0, message);
}

class BaseTimeframes : public RefCounted<IBaseTimeframes>
{
public:
    explicit BaseTimeframes(const std::vector<std::string> &ids) : RefCounted("base_timeframes"), mIds(ids) {}
    int size() override { return static_cast<int>(mIds.size()); }
    const char *get(int index) override
    {
        // An index out of range gives null; a returned pointer stays valid only while this list is
        // alive.
        if (index < 0 || index >= size())
            return nullptr;
        return mIds[static_cast<std::size_t>(index)].c_str();
    }

private:
    const std::vector<std::string> mIds;
};

class Instrument : public RefCounted<IInstrument>
{
public:
    explicit Instrument(const ::standin::marketdata::Instrument &instrument)
        : RefCounted("quotes_instrument"), mName(instrument.name), mIndex(isIndex(instrument))
    {
    }
    const char *getName() override { return mName.c_str(); }
    IBaseTimeframes *getBaseTimeframes() override { return new BaseTimeframes(mIndex ? kIndices : kGeneral); }

private:
    const std::string mName;
    const bool mIndex;
};

class Instruments : public RefCounted<IInstruments>
{
public:
    Instruments() : RefCounted("quotes_instruments")
    {
        // Copies the market data's instrument names once, at construction, so later changes to
        // that data do not reach this list.
        for (const auto &instrument : ::standin::marketdata::instruments())
            mItems.push_back(new Instrument(instrument));
    }
    ~Instruments() override
    {
        for (Instrument *item : mItems)
            item->release();
    }
    int size() override { return static_cast<int>(mItems.size()); }
    IInstrument *get(int index) override
    {
        if (index < 0 || index >= size())
            return nullptr;
        // The caller receives its own reference, which it must release.
        mItems[static_cast<std::size_t>(index)]->addRef();
        return mItems[static_cast<std::size_t>(index)];
    }

private:
    std::vector<Instrument *> mItems;
};

class Quotes;

class UpdateTask : public RefCounted<IUpdateInstrumentsTask>
{
public:
    UpdateTask(Quotes *owner, IUpdateInstrumentsCallback *callback)
        : RefCounted("update_instruments_task"), mOwner(owner), mCallback(callback)
    {
        // The task holds the callback for its whole life and releases it in the destructor.
        mCallback->addRef();
    }
    ~UpdateTask() override { mCallback->release(); }

    Quotes *owner() const { return mOwner; }
    IUpdateInstrumentsCallback *callback() const { return mCallback; }

private:
    Quotes *const mOwner; // identity only: the task may outlive its quotes object
    IUpdateInstrumentsCallback *const mCallback;
};

class Quotes : public RefCounted<IDorlinth>
{
public:
    explicit Quotes(Post post) : RefCounted("quotes"), mPost(std::move(post)) {}

    void setCandleOpenPriceMode(K4VCandleOpenPriceMode mode) override
    {
        calllog::record("IDorlinth::setCandleOpenPriceMode", {calllog::num(static_cast<int>(mode))});
        // Stored atomically because getCandleOpenPriceMode may be read on the library's thread
        // while this runs on another.
        mMode.store(mode);
    }

    K4VCandleOpenPriceMode getCandleOpenPriceMode() override { return mMode.load(); }

    bool areInstrumentsUpdated(IError **error) override
    {
        double value = 0.0;
        // A fault here only sets the error slot; the current flag is still returned.
        if (faults::hit("IDorlinth::areInstrumentsUpdated", &value))
            faultError(value, "The instrument catalog could not be read", error);
        return mUpdated.load();
    }

    IUpdateInstrumentsTask *createUpdateInstrumentsTask(IUpdateInstrumentsCallback *callback,
                                                        IError **error) override
    {
        calllog::record("IDorlinth::createUpdateInstrumentsTask", {calllog::ptr(callback, "callback")});
        double value = 0.0;
        if (faults::hit("IDorlinth::createUpdateInstrumentsTask", &value))
        {
            faultError(value, "The instrument update could not be prepared", error);
            return nullptr;
        }
        // Checked after the fault, so a fault takes precedence over a missing callback.
        if (!callback)
        {
            if (error)
                *error = createError(IError::Code::BadArgument, 0, "The task needs a callback");
            return nullptr;
        }
        return new UpdateTask(this, callback);
    }

    bool executeTask(IUpdateInstrumentsTask *task, IError **error) override
    {
        calllog::record("IDorlinth::executeTask", {calllog::ptr(task, "task")});
        double value = 0.0;
        if (faults::hit("IDorlinth::executeTask", &value))
        {
            faultError(value, "The quotes catalog is busy", error);
            return false;
        }
        // Only a task this object created is accepted; a task of another Quotes, or of another
        // type, is refused with BadArgument.
        auto *own = dynamic_cast<UpdateTask *>(task);
        if (!own || own->owner() != this)
        {
            if (error)
                *error = createError(IError::Code::BadArgument, 0, "The task is not one of this quotes object");
            return false;
        }
        // The posted work keeps both the task and the quotes object alive, so releasing either one
        // before the work runs does not end it.
        std::shared_ptr<UpdateTask> held = ::standin::retain(own);
        std::shared_ptr<Quotes> self = ::standin::retain(this);
        // A false result means the work was dropped and run will never report; the caller gets the
        // connection error instead.
        if (!mPost([held, self](const char *refusal) { self->run(*held, refusal); }))
        {
            if (error)
                *error = createError(IError::Code::QuotesServerConnectionError, 0, "The quotes server is gone");
            return false;
        }
        return true;
    }

    IInstruments *getInstruments(IError **error) override
    {
        double value = 0.0;
        if (faults::hit("IDorlinth::getInstruments", &value))
        {
            faultError(value, "The instrument catalog could not be read", error);
            return nullptr;
        }
        // Each call makes a new list from the current market data.
        return new Instruments();
    }

    IBaseTimeframes *getBaseTimeframes() override
    {
        // This method has no error slot, so a fault yields only null.
        if (faults::hit("IDorlinth::getBaseTimeframes"))
            return nullptr;
        return new BaseTimeframes(kGeneral);
    }

private:
    /// On the library's thread.
    void run(UpdateTask &task, const char *refusal)
    {
        IUpdateInstrumentsCallback *callback = task.callback();
        // A refusal is reported as a failure before any fault is consulted, so the task's faults
        // are not reached.
        if (refusal)
        {
            IError *error = createError(IError::Code::QuotesServerConnectionError, 0, refusal);
            callback->onTaskFailed(&task, error);
            error->release();
            return;
        }
        double value = 0.0;
        if (faults::hit("IUpdateInstrumentsTask::cancel"))
            return callback->onTaskCanceled(&task);
        if (faults::hit("IUpdateInstrumentsTask::fail", &value))
        {
            IError *error = nullptr;
            faultError(value, "The instrument catalog could not be loaded", &error);
            // With a negative fault value the callback receives a null error.
            callback->onTaskFailed(&task, error);
            if (error)
                error->release();
            return;
        }
        // Set before the callback, so areInstrumentsUpdated already reports true inside
        // onTaskCompleted.
        mUpdated.store(true);
        callback->onTaskCompleted(&task);
    }

    const Post mPost;
    std::atomic<K4VCandleOpenPriceMode> mMode{K4VCandleOpenPriceMode::FirstTick};
    std::atomic<bool> mUpdated{false};
};

} // namespace

IDorlinth *createQuotes(Post post)
{
    return new Quotes(std::move(post));
}

} // namespace standin
} // namespace dorlinth
