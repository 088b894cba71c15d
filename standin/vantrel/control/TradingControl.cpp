// Test controls of the trading part of the simulated server (see Control.h for
// how sessions are named). The changes reach the sessions of the book as
// TABLES_UPDATES responses on their dispatchers, never inside the call.

#include "Control.h"
#include "../market/LivePrices.h"
#include "../server/Server.h"
#include "../session/Session.h"
#include "../trading/Market.h"
#include "../trading/SessionTrading.h"

namespace {

std::shared_ptr<standin::Book> bookOf(long long session)
{
    std::shared_ptr<standin::SessionCore> core = standin::Server::instance().findSession(session);
    return core ? core->book() : nullptr;
}

} // namespace

/// Quotes `instrument` at `bid`/`ask` in the book of the session's user and fills
/// the waiting orders the price reaches. 1 when the session is logged in and
/// the instrument known, with bid <= ask, and its market trades, else 0 (a
/// closed market's offer stands at its last tick, as the market leaves it).
STANDIN_API int standin_set_price(long long session, const char *instrument, double bid, double ask)
{
    std::shared_ptr<standin::Book> book = bookOf(session);
    if (!book || !instrument)
        return 0;
    bool quoted = false;
    standin::trading::publish(book, [&]() { return standin::trading::setPrice(*book, instrument, bid, ask, &quoted); });
    return quoted ? 1 : 0;
}

/// Moves every price of the book of the session's user whose market trades
/// `steps` points. 1 when the session is logged in and some market trades,
/// else 0 (the offers of closed markets stand at their last ticks).
STANDIN_API int standin_step_prices(long long session, int steps)
{
    std::shared_ptr<standin::Book> book = bookOf(session);
    if (!book)
        return 0;
    int quoted = 0;
    standin::trading::publish(book, [&]() { return standin::trading::stepPrices(*book, steps, &quoted); });
    return quoted > 0 ? 1 : 0;
}

/// Puts the book of the session's user back to its seed. Its sessions are told
/// of it as of any change of the book, and their live tables follow: the rows
/// the seed has not are deleted, the others updated or inserted. 1 when the
/// session is logged in, else 0.
STANDIN_API int standin_reset_book(long long session)
{
    std::shared_ptr<standin::SessionCore> core = standin::Server::instance().findSession(session);
    std::shared_ptr<standin::Book> book = core ? core->book() : nullptr;
    if (!book)
        return 0;
    const standin::UserInfo *user = core->settings().findUser(core->userName());
    if (!user)
        return 0;
    standin::trading::publish(book, [&]() { return standin::trading::resetBook(*book, *user, core->settings()); });
    return 1;
}

/// Renames the account in the book of the session's user to `name`, taken as
/// the bytes it is (a server may send text that is not UTF-8); the rows showing
/// the name reach the sessions as updates. 1 when the session is logged in and
/// the account known, else 0.
STANDIN_API int standin_rename_account(long long session, const char *account, const char *name)
{
    std::shared_ptr<standin::Book> book = bookOf(session);
    if (!book || !account || !name)
        return 0;
    const standin::trading::Changes changes = standin::trading::publish(
        book, [&]() { return standin::trading::renameAccount(*book, account, name); });
    return changes.empty() ? 0 : 1;
}

// --- live prices ----------------------------------------------------------------

STANDIN_API int standin_live_prices_running(void)
{
    return standin::liveprices::running() ? 1 : 0;
}

STANDIN_API long long standin_live_price_moves(void)
{
    return standin::liveprices::moves();
}
