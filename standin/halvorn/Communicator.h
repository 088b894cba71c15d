#pragma once

// The price-history library over the simulated server: communicators over its
// sessions, their requests, responses and timeframe factory.
//
// A communicator works on the library thread of its session (the session's
// dispatcher): it becomes ready there after its creation and tells its status
// listeners, and each sent request is downloaded there from the server's prices
// (the same bars as the session's market-data snapshots, up to the server's
// clock), its outcome told to every listener added at that time. A download
// carries at most kDownloadLimit bars.
//
// Faults (standin_fault), by operation name; where an error slot can be set,
// `value` is the error code, a negative value setting none:
//   "PriceHistoryCommunicatorFactory::createCommunicator", "IPriceHistoryCommunicator::createRequest",
//   "IPriceHistoryCommunicator::sendRequest", "IPriceHistoryCommunicator::createResponseReader",
//   "ITimeframeFactory::create", "ITimeframeFactory::createByUnit": no object (false), error as said;
//   "IPriceHistoryCommunicator::getTimeframeFactory", "IPriceHistoryCommunicator::getDorlinth": null.
// Objects are counted in the server's ledger ("history_communicator",
// "history_request", "history_response", "timeframe_factory"; errors
// "history_error"), besides the quotes library's.

#include <halvorn/IPriceHistoryCommunicator.h>

namespace halvorn {
namespace standin {

/// The most bars (or ticks) one download carries.
constexpr int kDownloadLimit = 30000;

/// The bars a request with a count of 0 and no start gets.
constexpr int kDefaultCount = 300;

/// What the next download (of any communicator) does instead of downloading.
enum class ScriptedOutcome
{
    Failed = 0,    ///< fails with the given error
    Cancelled = 1, ///< is cancelled
    NoResponse = 2 ///< completes without a response
};

/// Queues the outcome of a coming download (first queued, first used). For a
/// failure: the error's code and message (null stays null) and, when
/// `dorlinthCode` is not negative, a nested quotes-library error.
void scriptDownload(ScriptedOutcome outcome, int code, const char *message, int dorlinthCode, int subCode);

/// The next communicator created fails its initialisation with that error
/// instead of becoming ready.
void scriptInitFailure(int code, const char *message, int dorlinthCode, int subCode);

/// Forgets what scriptDownload and scriptInitFailure queued.
void clearScripts();

} // namespace standin
} // namespace halvorn
