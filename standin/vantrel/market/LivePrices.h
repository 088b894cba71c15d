#pragma once

// Prices that move on their own, as a real server streams them. While a
// logged-in session with live prices (STANDIN_PRICES=live, the default) is
// watched, one library thread looks at the server clock at about the session's
// price refresh rate and quotes each open instrument of its user's book at the
// price path's latest tick (MarketData.h) when the path has a new one; the
// changes reach the sessions of the book as any price change does (see
// trading::publish). While the clock stands still (STANDIN_SERVER_TIME) or the
// path's market is closed, nothing moves. The thread ends, and is joined, when
// the last watched session logs out or is released, or when the server is
// finalised.

#include <memory>

namespace standin {

struct Book;

namespace liveprices {

/// Moves the prices of `book` along the price path of `seed` every `periodMs`
/// milliseconds for the session numbered `sessionId` (again: a new period);
/// starts the thread when needed.
void watch(long long sessionId, const std::shared_ptr<Book> &book, unsigned long long seed, int periodMs);
/// The session no longer moves prices; the last one stops the thread and waits
/// for it (unless called on that thread, which then ends by itself).
void unwatch(long long sessionId);
/// Stops the thread whatever is watched (the server is finalised).
void stop();
/// Whether the thread runs.
bool running();
/// The number of times the thread has moved prices so far (a look that found
/// no new price is not a move).
long long moves();

} // namespace liveprices
} // namespace standin
