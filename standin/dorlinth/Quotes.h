#pragma once

// The quotes library of a price-history communicator: the instruments the
// server quotes with the base timeframes kept for each, the candle-open-price
// mode, and the task that brings the instrument list up to date.
//
// Test controls are the server's faults (standin_fault), by operation name:
//   "IDorlinth::areInstrumentsUpdated"       the error slot is set (code: the value)
//   "IDorlinth::createUpdateInstrumentsTask" no task; an error of code `value`,
//                                            none when `value` is negative
//   "IDorlinth::executeTask"                 refused, likewise
//   "IDorlinth::getInstruments"              no list, likewise
//   "IDorlinth::getBaseTimeframes"           no list
//   "IUpdateInstrumentsTask::fail"           the task fails, likewise
//   "IUpdateInstrumentsTask::cancel"         the task is cancelled
// Objects are counted in the server's ledger ("quotes", "quotes_instruments",
// "quotes_instrument", "base_timeframes", "update_instruments_task").

#include <functional>

#include <dorlinth/IDorlinth.h>

namespace dorlinth {
namespace standin {

/// Work of the library's thread, told when its turn comes why the quotes server
/// can no longer be reached for it (null when it can).
typedef std::function<void(const char *refusal)> Work;

/// Runs `work` later on a thread of the library; false (and the work dropped)
/// when that thread no longer takes work. Work once taken is run.
typedef std::function<bool(Work)> Post;

/// A new quotes object (one reference for the caller) whose instrument list is
/// not yet up to date; its tasks run through `post`.
IDorlinth *createQuotes(Post post);

} // namespace standin
} // namespace dorlinth
