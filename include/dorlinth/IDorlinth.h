#pragma once

#include <dorlinth/IAddRef.h>
#include <dorlinth/IError.h>
#include <vantrel/K4V2Enums.h>

namespace dorlinth {

/// The identifiers of base timeframes ("m1", "H1" ...) of the quotes library.
class IBaseTimeframes : public IAddRef
{
public:
    virtual int size() = 0;
    /// The identifier at `index` (borrowed, valid while the list lives), or null
    /// outside 0 to size() - 1.
    virtual const char *get(int index) = 0;
};

/// An instrument that the quotes library keeps prices of.
class IInstrument : public IAddRef
{
public:
    /// The instrument's name ("EUR/USD"; borrowed), or null.
    virtual const char *getName() = 0;
    /// The base timeframes the library keeps for it, one reference for the caller.
    virtual IBaseTimeframes *getBaseTimeframes() = 0;
};

/// The instruments the quotes library knows.
class IInstruments : public IAddRef
{
public:
    virtual int size() = 0;
    /// The instrument at `index` with one reference for the caller, or null.
    virtual IInstrument *get(int index) = 0;
};

/// A task of the quotes library; an opaque handle for its creator.
class IUpdateInstrumentsTask : public IAddRef
{
};

/// Told, on a thread of the quotes library, how an instrument update ended.
/// Arguments are borrowed for the call.
class IUpdateInstrumentsCallback : public IAddRef
{
public:
    virtual void onTaskFailed(IUpdateInstrumentsTask *task, IError *error) = 0;
    virtual void onTaskCompleted(IUpdateInstrumentsTask *task) = 0;
    virtual void onTaskCanceled(IUpdateInstrumentsTask *task) = 0;
};

/// The quotes library of one price-history communicator. Error out-parameters
/// must point to a null slot; a set slot holds one reference for the caller.
class IDorlinth : public IAddRef
{
public:
    virtual void setCandleOpenPriceMode(K4VCandleOpenPriceMode mode) = 0;
    virtual K4VCandleOpenPriceMode getCandleOpenPriceMode() = 0;
    /// True when the instrument list has been brought up to date.
    virtual bool areInstrumentsUpdated(IError **error) = 0;
    /// A task that brings the instrument list up to date once executed; the
    /// callback (the task keeps a reference on it) is told how it ended. One
    /// reference for the caller, or null with the error slot set.
    virtual IUpdateInstrumentsTask *createUpdateInstrumentsTask(IUpdateInstrumentsCallback *callback,
                                                                IError **error) = 0;
    /// Starts a task on a thread of the library; false with the error slot set
    /// when refused.
    virtual bool executeTask(IUpdateInstrumentsTask *task, IError **error) = 0;
    /// The instrument list, one reference for the caller, or null with the error
    /// slot set.
    virtual IInstruments *getInstruments(IError **error) = 0;
    /// The base timeframes of the library in general, one reference for the caller.
    virtual IBaseTimeframes *getBaseTimeframes() = 0;
};

} // namespace dorlinth
