/*
 * Exposes the test controls as C functions. Each looks up its session in the server singleton and
 * returns 0 rather than failing when the session is gone. Calls that act on a session go through
 * withSession, so their 1 means the session was found and the action reported success.
 */
#include "Control.h"

#include <chrono>

#include "../server/Server.h"
#include "../session/Session.h"
#include "../server/Support.h"
#include "../time/Timeframes.h"

using standin::Server;
using standin::SessionCore;

namespace {

// Gives 1 only when the session exists and the call returns true. A missing session never runs the
// call.
template <class F>
int withSession(long long session, F call)
{
    std::shared_ptr<SessionCore> core = Server::instance().findSession(session);
    return core && call(*core) ? 1 : 0;
}

} // namespace

long long standin_last_session(void)
{
    // Session 0 passed to findSession names the session created last.
    std::shared_ptr<SessionCore> core = Server::instance().findSession(0);
    return core ? core->id() : 0;
}

const void *standin_session_object(long long session)
{
    std::shared_ptr<SessionCore> core = Server::instance().findSession(session);
    return core ? core->object() : nullptr;
}

int standin_wait_idle(long long session, int timeout_ms)
{
    // Negative time-outs are treated as zero.
    const std::chrono::milliseconds timeout(timeout_ms < 0 ? 0 : timeout_ms);
    // Session 0 waits for the whole server through settle instead of for one session.
    if (session == 0)
        return Server::instance().settle(timeout) ? 1 : 0;
    return withSession(session, [&](SessionCore &core) { return core.waitIdle(timeout); });
}

unsigned long standin_dispatcher_thread(long long session)
{
    std::shared_ptr<SessionCore> core = Server::instance().findSession(session);
    return core ? core->dispatcher().nativeThreadId() : 0;
}

int standin_hold(long long session, int held)
{
    // Holding cannot fail, so a found session always gives 1.
    return withSession(session, [&](SessionCore &core) {
        core.hold(held != 0);
        return true;
    });
}

int standin_history_queued(long long session)
{
    std::shared_ptr<SessionCore> core = Server::instance().findSession(session);
    // -1 marks a missing session, while 0 covers both an empty queue and a history thread that has
    // not started.
    if (!core)
        return -1;
    std::shared_ptr<standin::Dispatcher> history = core->startedHistoryDispatcher();
    return history ? static_cast<int>(history->queued()) : 0;
}

int standin_fire_status(long long session, int status)
{
    return withSession(session, [&](SessionCore &core) {
        return core.fireStatus(static_cast<SessionCore::Status>(status));
    });
}

int standin_fire_login_failed(long long session, const char *text)
{
    return withSession(session, [&](SessionCore &core) { return core.fireLoginFailed(standin::text(text)); });
}

int standin_fire_chart_status(long long session, int status)
{
    return withSession(session, [&](SessionCore &core) {
        return core.fireChartStatus(static_cast<SessionCore::ChartStatus>(status));
    });
}

int standin_fire_chart_login_failed(long long session, const char *text)
{
    return withSession(session,
                       [&](SessionCore &core) { return core.fireChartLoginFailed(standin::text(text)); });
}

int standin_fire_property_change(long long session, const char *name, const char *value)
{
    return withSession(session, [&](SessionCore &core) {
        return core.firePropertyChange(standin::text(name), standin::text(value));
    });
}

int standin_lose_connection(long long session, int failing_attempts)
{
    return withSession(session, [&](SessionCore &core) { return core.loseConnection(failing_attempts); });
}

int standin_commissions_changed(long long session)
{
    // Always 1 for a found session; the recomputation itself is left to the session's request
    // side.
    return withSession(session, [](SessionCore &core) {
        core.requests().commissionsChanged();
        return true;
    });
}

void standin_fault(const char *operation, double value, int skip, int times)
{
    standin::faults::arm(operation, value, skip, times);
}

void standin_clear_faults(void)
{
    standin::faults::clear();
}

long long standin_live(const char *kind)
{
    // A null kind reads as 0 without touching the ledger.
    return kind ? standin::ledger::counter(kind).load() : 0;
}

int standin_ledger(char *buffer, int size)
{
    // Both text dumps share copyOut's two-call protocol described with the declarations.
    return standin::copyOut(standin::ledger::text(), buffer, size, -1);
}

int standin_log(char *buffer, int size)
{
    return standin::copyOut(standin::calllog::text(), buffer, size, -1);
}

void standin_log_clear(void)
{
    standin::calllog::clear();
}

void *standin_create_timeframe_collection(void)
{
    return standin::createTimeframeCollection();
}
